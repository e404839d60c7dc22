// A write killed at every one of its steps (a child process dies there, as the app would in
// a crash) leaves the old file or the whole new one, and what it left beside them goes with
// the next write: the `shot` picture and a map hosted on the cloud.
#include "platform/ar/CloudMaps.h"
#include "platform/render/ScreenShot.h"
#include "platform/storage/Files.h"
#include "tests/AssetFolders.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace retablo {
namespace {

using ::testing::ElementsAre;
using testing::AssetFoldersTest;
namespace fs = std::filesystem;

struct Crashed {
    const char* name;
    std::string target;                                      // relative to the data folder
    bool (*write)(const std::string& data, int version);  // version 0 is the old file
};

std::vector<uint8_t> Picture(int version) { return std::vector<uint8_t>(100000 + static_cast<size_t>(version), 'a' + version); }

const Crashed kWriters[] = {
    {"Shot", "shots/frame.png",
     [](const std::string& data, int version) {
         std::string why;
         return SaveScreenShot(data + "/shots/frame.png", Picture(version), why);
     }},
    {"Hosting", "cloud/0b8f7a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b.map",
     [](const std::string& data, int version) {
         const HostedMap map{{"0b8f7a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", std::string("v").append(std::to_string(version))},
                             std::vector<glm::vec3>(5000 + version, glm::vec3(1, 2, 3)), ""};
         std::string why;
         return CloudMapService::Write(data + "/cloud", map, why);
     }},
};

class CrashTest : public AssetFoldersTest, public ::testing::WithParamInterface<Crashed> {};

TEST_P(CrashTest, LeavesTheOldOrTheWholeNewFileAndNothingForEver) {
    const Crashed& w = GetParam();
    fs::create_directories(data + "/shots");
    std::vector<std::string> steps;
    storage::SetFaultHookForTests([&](std::string_view step) { return steps.emplace_back(step), 0; });
    ASSERT_TRUE(w.write(data, 1));
    storage::SetFaultHookForTests(nullptr);
    const std::string newer = ReadFile(data + "/" + w.target);
    ASSERT_TRUE(w.write(data, 0));
    const std::string older = ReadFile(data + "/" + w.target);
    const size_t renameAt = std::find(steps.begin(), steps.end(), "rename") - steps.begin();
    ASSERT_LT(renameAt, steps.size());

    for (size_t crashAt = 0; crashAt < steps.size(); ++crashAt) {
        SCOPED_TRACE("killed before " + steps[crashAt]);
        ASSERT_TRUE(w.write(data, 0));
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            size_t step = 0;
            storage::SetFaultHookForTests([&](std::string_view) {
                if (step++ == crashAt) ::raise(SIGKILL);
                return 0;
            });
            w.write(data, 1);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not killed at its step";
        const std::string folder = fs::path(data + "/" + w.target).parent_path();
        EXPECT_EQ(ReadFile(data + "/" + w.target), crashAt > renameAt ? newer : older);

        // The next write takes what the dead one left, and nothing else is there.
        ASSERT_TRUE(w.write(data, 1));
        EXPECT_EQ(ReadFile(data + "/" + w.target), newer);
        EXPECT_THAT(Entries(folder), ElementsAre(fs::path(w.target).filename().string()));
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, CrashTest, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace retablo
