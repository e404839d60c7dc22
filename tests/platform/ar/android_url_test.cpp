// The Android SDK level query and the path-to-URL conversion.
#include "platform/ar/PathToUrl.h"
#include "platform/engine/AndroidJavaClass.h"
#include "platform/engine/Application.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;

// Reads the SDK level through a Java class handle on a simulated platform, and compares converted
// paths with the URLs expected of them. The handle tests set a platform and level, read it through
// ReadSdkLevel and then count the open handles, so a handle left open shows as a count above zero.
// The conversion tests touch no engine state and so use plain test fixtures.
class Android : public testing::EngineTest {
protected:
    // The class object is a local, so its destructor runs on a normal return and also while a
    // failed read unwinds. The handle counts in the tests depend on this.
    static int ReadSdkLevel() {
        AndroidJavaClass version("android.os.Build$VERSION");
        return version.GetStaticInt("SDK_INT");
    }
};

TEST_F(Android, TheVersionClassGivesTheRunningLevelAndReleasesItsHandle) {
    Application::SetPlatform(RuntimePlatform::Android, 28);
    EXPECT_EQ(ReadSdkLevel(), 28);
    EXPECT_EQ(AndroidJavaClass::openHandles(), 0);
    // A constructor that throws leaves no object to destroy, so the count after it shows that the
    // failed lookup itself holds no handle.
    EXPECT_THROW(AndroidJavaClass("android.os.Nothing"), AndroidJavaException);
    EXPECT_EQ(AndroidJavaClass::openHandles(), 0);
}

TEST_F(Android, AFailingReadThrowsAndStillReleasesTheHandle) {
    Application::SetPlatform(RuntimePlatform::Android, 30);
    AndroidJavaClass::SetReadsFail(true);
    try {
        ReadSdkLevel();
        ADD_FAILURE() << "the read should fail";
    } catch (const AndroidJavaException& e) {
        EXPECT_THAT(e.what(), HasSubstr("SDK_INT"));
    }
    EXPECT_EQ(AndroidJavaClass::openHandles(), 0);
    Engine::Reset();  // a reset ends the failing reads
    Application::SetPlatform(RuntimePlatform::Android, 30);
    EXPECT_EQ(ReadSdkLevel(), 30);
}

TEST_F(Android, OffAndroidThereIsNoJavaToAsk) {
    Application::SetPlatform(RuntimePlatform::Linux);
    EXPECT_THROW(ReadSdkLevel(), AndroidJavaException);
}

struct Conversion {
    std::string name, path, url;
};
class PathToUrlCases : public ::testing::TestWithParam<Conversion> {};

TEST_P(PathToUrlCases, GivesAnAddressThePlayerOpens) { EXPECT_EQ(PathToUrl(GetParam().path), GetParam().url); }

// In dots_folded, "." is dropped, "x/.." cancels out and "//" becomes one slash. The utf8 literal
// is split after \xAD because the "de" that follows would be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(Cases, PathToUrlCases, ::testing::Values(
    Conversion{"web", "https://videos.example/demo.mp4", "https://videos.example/demo.mp4"},
    Conversion{"file_url", "file:///a/b.mp4", "file:///a/b.mp4"},
    Conversion{"absolute", "/data/Videos/demo.mp4", "file:///data/Videos/demo.mp4"},
    Conversion{"dots_folded", "/data/./x/../Videos//demo.mp4", "file:///data/Videos/demo.mp4"},
    Conversion{"encoded", "/data/my video#1%?.mp4", "file:///data/my%20video%231%25%3F.mp4"},
    Conversion{"utf8", "/v\xC3\xAD" "deo.mp4", "file:///v%C3%ADdeo.mp4"},
    Conversion{"colon_is_no_scheme", "/data/a:b.mp4", "file:///data/a%3Ab.mp4"}),
    testing::ByName());

TEST(PathToUrl, ARelativePathIsTakenFromTheWorkingFolder) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(PathToUrl("assets/demo.mp4"), PathToUrl(std::string(cwd) + "/assets/demo.mp4"));
}

}  // namespace
}  // namespace retablo
