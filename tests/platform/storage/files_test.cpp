// The storage module's own rules: a cleaner takes only what no live writer holds, a bounded
// read stops at its bound, and the strict JSON reader takes exactly RFC 8259 JSON.
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/Uuid.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <vector>

namespace retablo::storage {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "retablo-storage-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern;
        Failure failure;
        auto opened = OpenFolder(path, false, failure);
        ASSERT_TRUE(opened);
        dir = std::move(*opened);
    }
    void TearDown() override {
        SetFaultHookForTests(nullptr);
        fs::remove_all(path);
    }
    std::set<std::string> Names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.insert(e.path().filename().string());
        return out;
    }
    std::string path;
    Fd dir;
};

TEST_F(Folder, ACleanerTakesOnlyWhatNoLiveWriterHolds) {
    std::ofstream(path + "/.a.meta.Xy3z9Q.tmp") << "left by a write that died";
    std::ofstream(path + "/.notes.tmp") << "not a name a write makes";
    // A write in flight (here, in this process through its own descriptor) keeps its file.
    size_t reclaimedMidWrite = 0;
    std::set<std::string> midWrite;
    Failure failure;
    ASSERT_TRUE(WriteFile(
        dir.get(), "b.meta",
        [&](int fd, Failure& f) {
            reclaimedMidWrite = ReclaimLeftovers(dir.get());
            midWrite = Names();
            return WriteBytes(fd, "new", 3, f);
        },
        Existing::Replace, failure));
    EXPECT_EQ(reclaimedMidWrite, 1u);
    EXPECT_EQ(midWrite.size(), 2u);  // the write's own temporary file and .notes.tmp
    EXPECT_THAT(Names(), ElementsAre(".notes.tmp", "b.meta"));

    // A leftover another process holds a lock on stays too.
    std::ofstream(path + "/.c.meta.Ab12Cd.tmp") << "held";
    Fd held(::open((path + "/.c.meta.Ab12Cd.tmp").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    EXPECT_EQ(ReclaimLeftovers(dir.get()), 0u);
    held = Fd();
    EXPECT_EQ(ReclaimLeftovers(dir.get()), 1u);
}

TEST_F(Folder, AKeptFileCountsAsWrittenOnlyWhenItIsARegularFile) {
    std::ofstream(path + "/v.mp4") << "old";
    Failure failure;
    bool kept = false;
    const Producer produce = [](int fd, Failure& f) { return WriteBytes(fd, "new", 3, f); };
    ASSERT_TRUE(WriteFile(dir.get(), "v.mp4", produce, Existing::Keep, failure, &kept));
    EXPECT_TRUE(kept);
    ASSERT_TRUE(WriteFile(dir.get(), "w.mp4", produce, Existing::Keep, failure, &kept));
    EXPECT_FALSE(kept);
    // Another writer putting a folder there first, between the look and the rename.
    SetFaultHookForTests([&](std::string_view step) {
        if (step == "rename") fs::create_directory(path + "/x.mp4");
        return 0;
    });
    EXPECT_FALSE(WriteFile(dir.get(), "x.mp4", produce, Existing::Keep, failure, &kept));
    EXPECT_EQ(failure.text(), "a folder, not a file");
    EXPECT_THAT(Names(), ElementsAre("v.mp4", "w.mp4", "x.mp4"));
}

TEST_F(Folder, ABoundedReadRefusesWhatIsNoRegularFileOrTooLarge) {
    std::ofstream(path + "/small") << "12345";
    ASSERT_EQ(::mkfifo((path + "/pipe").c_str(), 0644), 0);
    std::string text;
    Failure failure;
    EXPECT_TRUE(ReadFile(dir.get(), "small", 5, text, failure));
    EXPECT_EQ(text, "12345");
    EXPECT_FALSE(ReadFile(dir.get(), "small", 4, text, failure));
    EXPECT_EQ(failure.text(), "too large");
    EXPECT_FALSE(ReadFile(dir.get(), "pipe", 100, text, failure));  // never waits for a writer
    EXPECT_EQ(failure.text(), "a named pipe, not a file");
}

// A run whose folders are thrown away after syncs nothing: files are still written aside and
// renamed into place whole, only not synced.
TEST_F(Folder, AWriteLeavesOutItsSyncsOnlyWhenSyncingIsOff) {
    std::vector<std::string> steps;
    SetFaultHookForTests([&](std::string_view step) { return steps.emplace_back(step), 0; });
    auto stepsOf = [&] {
        steps.clear();
        Failure failure;
        EXPECT_TRUE(WriteFileAt(path + "/a.meta", std::as_bytes(std::span("{}", 2)), Existing::Replace, failure))
            << failure.text();
        std::ifstream in(path + "/a.meta");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("{}", 2));
        return steps;
    };
    const std::vector<std::string> synced{"open", "write", "sync", "rename", "sync folder"},
        unsynced{"open", "write", "rename"};
    EXPECT_EQ(stepsOf(), synced);
    SetSyncing(false);
    EXPECT_EQ(stepsOf(), unsynced);
    SetSyncing(true);
    EXPECT_EQ(stepsOf(), synced);
}

TEST(Uuid, IsAFreshLowercaseVersion4Id) {
    const std::string a = NewUuid(), b = NewUuid();
    EXPECT_NE(a, b);
    EXPECT_THAT(a, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

// Cases in the manner of the JSON test suites: y_ must be accepted, n_ refused as not JSON.
struct JsonCase {
    const char* text;
    bool valid;
};
class StrictJson : public ::testing::TestWithParam<JsonCase> {};
TEST_P(StrictJson, AcceptsExactlyJson) {
    std::string why;
    const bool read = json::ReadJson(GetParam().text, [](json::Reader& r) { return r.SkipValue(); }, why);
    EXPECT_EQ(read, GetParam().valid) << why;
    if (!read) {
        EXPECT_THAT(why, ::testing::StartsWith("not valid JSON: "));
    }
}
INSTANTIATE_TEST_SUITE_P(Suite, StrictJson, ::testing::Values(
    JsonCase{"[]", true}, JsonCase{" {} ", true}, JsonCase{"-0.0e+0", true}, JsonCase{"\"\\u00e9\\ud83c\\udf89\"", true},
    JsonCase{"[1e999999]", true}, JsonCase{"[[[[{\"a\":[1]}]]]]", true}, JsonCase{"null", true},
    JsonCase{"", false}, JsonCase{"[1,]", false}, JsonCase{"[01]", false}, JsonCase{"[.5]", false},
    JsonCase{"[1.]", false}, JsonCase{"[+1]", false}, JsonCase{"[NaN]", false}, JsonCase{"{\"a\" 1}", false},
    JsonCase{"{'a':1}", false}, JsonCase{"[\"\t\"]", false}, JsonCase{"[\"\\x\"]", false},
    JsonCase{"[\"\\ud800\"]", false}, JsonCase{"[\"\xc3\"]", false}, JsonCase{"[\"\xed\xa0\x80\"]", false},
    JsonCase{"[1] [2]", false}, JsonCase{"[tru]", false}, JsonCase{"{\"a\":1,}", false}));

}  // namespace
}  // namespace retablo::storage
