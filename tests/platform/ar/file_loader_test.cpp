// The file loader of the streaming-assets folder and the write of a loaded file to a new
// file: whole or nothing at the final path, never over an existing file.
#include "platform/ar/FileLoader.h"
#include "tests/AssetFolders.h"
#include "tests/CaseName.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace retablo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::AssetFoldersTest;
namespace fs = std::filesystem;

// Puts files into a streaming-assets folder, loads them through the file loader, and checks what
// is delivered or logged. The tests further down hand a loaded file to WriteNewFile and look at
// the data folder afterwards, including after failures and with several processes copying at once.
class Loader : public AssetFoldersTest {};

TEST_F(Loader, DeliversTheFileAtTheNextFrameAndItsBytesOnDemand) {
    WriteFile(assets + "/Videos/clip.mp4", "twelve bytes");
    // An empty behaviour, needed just as the owner that runs the loading routine.
    struct Holder : Behaviour {};
    Holder& h = GameObject::Create("Agent").AddComponent<Holder>();
    std::shared_ptr<const AssetFile> got;
    int calls = 0;
    // The callback writes to locals by reference, so the routine must finish within this test.
    h.StartRoutine(FileLoader::LoadStreamingAsset("Videos/clip.mp4", [&](std::shared_ptr<const AssetFile> f) {
        got = std::move(f);
        ++calls;
    }));
    // Starting the routine must not call back at once; the caller can count on its own setup being
    // done first.
    EXPECT_EQ(calls, 0);
    Frames(1);
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 12u);
    EXPECT_EQ(got->path(), "Videos/clip.mp4");
    // The file's bytes as they were when it was opened, even once it is gone.
    fs::remove(assets + "/Videos/clip.mp4");
    std::vector<std::byte> bytes;
    std::string why;
    // An open file's data outlive the removal of its name, so this works as long as the loaded
    // file does not go back to the path.
    ASSERT_TRUE(got->ReadAll(bytes, why));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "twelve bytes");
    // Further frames show that the routine ends after one delivery.
    Frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(Logs(), IsEmpty());
}

struct Unreadable {
    std::string name, path, why;
};
class LoaderRefuses : public Loader, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(LoaderRefuses, WithNoFileAndAnErrorLine) {
    // The file outside really exists, so the climbing path is refused for where it leads and not
    // for a missing file.
    WriteFile(root + "/secret.txt", "outside");
    fs::create_directories(assets + "/Videos");
    // Nobody opens the other end of this pipe; a plain blocking open for reading would hang the
    // test here.
    ASSERT_EQ(::mkfifo((assets + "/Videos/pipe.mp4").c_str(), 0644), 0);
    EXPECT_EQ(Load(GetParam().path), nullptr);
    EXPECT_THAT(Logs(), ElementsAre("Cannot read " + GetParam().path + " from the streaming assets: " + GetParam().why));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderRefuses, ::testing::Values(
    Unreadable{"missing", "Videos/none.mp4", "No such file or directory"},
    Unreadable{"folder", "Videos", "not a file"},
    Unreadable{"pipe", "Videos/pipe.mp4", "not a file"},  // opened without waiting for a writer
    Unreadable{"climbing_out", "../secret.txt", "the path leaves the streaming-assets folder"},
    Unreadable{"absolute", "/etc/passwd", "the path leaves the streaming-assets folder"}),
    testing::ByName());

struct Relative {
    std::string path;
    bool inside;
};
class StaysInside : public ::testing::TestWithParam<Relative> {};
// No files are made for these cases, so the answer comes from the text of the path. Counting
// depth, Videos/../demo.mp4 goes 1, 0 and stays inside, while a/b/../../../c goes 1, 2, 1, 0, -1
// and leaves. A name that merely begins with two dots, ..demo.mp4, is no step upwards.
TEST_P(StaysInside, ReadsThePathAsWritten) { EXPECT_EQ(FileLoader::StaysInside(GetParam().path), GetParam().inside); }
INSTANTIATE_TEST_SUITE_P(Paths, StaysInside, ::testing::Values(
    Relative{"Videos/demo.mp4", true}, Relative{"demo.mp4", true}, Relative{"./Videos//demo.mp4", true},
    Relative{"Videos/../demo.mp4", true}, Relative{"..demo.mp4", true}, Relative{"Videos/../../demo.mp4", false},
    Relative{"../demo.mp4", false}, Relative{"/data/demo.mp4", false}, Relative{"a/b/../../../c", false}),
    [](const auto& info) { return testing::CaseName(info.param.path); });

class Write : public AssetFoldersTest {
protected:
    // A file of several write chunks, so that a write can be cut in its middle.
    std::string Bytes() {
        // Two full chunks and 17 bytes more take three writes, the last one short.
        std::string bytes(2 * kWriteChunk + 17, '\0');
        // i * 7 alone repeats every 256 bytes, which would make all 4096-byte pages alike. Adding
        // i / 4096 shifts each page by one: byte 0 is 0 and byte 4096 is 1, so neighbouring pages
        // swapped or written twice show up.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
        return bytes;
    }
};

TEST_F(Write, PutsEveryByteAtThePathLeavingNothingElse) {
    const std::string bytes = Bytes();
    WriteFile(assets + "/big.bin", bytes);
    auto file = Load("big.bin");
    ASSERT_TRUE(file);
    std::vector<std::string> steps;
    // The comma operator records the step and then returns 0, which lets the write go on.
    storage::SetFaultHookForTests([&](std::string_view step) { return steps.emplace_back(step), 0; });
    std::string why;
    ASSERT_TRUE(WriteNewFile(*file, data + "/big.bin", why)) << why;
    EXPECT_EQ(ReadFile(data + "/big.bin"), bytes);
    EXPECT_THAT(Entries(data), ElementsAre("big.bin"));
    // Three chunks have two gaps, hence two mid-write steps. The data are synced before the rename
    // so that the final name cannot point at bytes not yet on disk, and the folder is synced after
    // it so that the new name itself survives a crash.
    EXPECT_THAT(steps, ElementsAre("open", "write", "mid-write", "mid-write", "sync", "rename", "sync folder"));
    EXPECT_EQ(fs::status(data + "/big.bin").permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST_F(Write, NeverReplacesAFileAndClearsWhatAnInterruptedWriteLeft) {
    WriteFile(assets + "/v.mp4", "new");
    auto file = Load("v.mp4");
    ASSERT_TRUE(file);
    // Leftovers carry the target's name between a leading dot and a random part. Just those of
    // v.mp4 may be cleared; the copy for other.mp4 may belong to a write still under way.
    WriteFile(data + "/.v.mp4.a1b2c3.tmp", "torn");
    WriteFile(data + "/.other.mp4.a1b2c3.tmp", "someone else's");
    std::string why;
    ASSERT_TRUE(WriteNewFile(*file, data + "/v.mp4", why));
    EXPECT_THAT(Entries(data), ElementsAre(".other.mp4.a1b2c3.tmp", "v.mp4"));

    WriteFile(data + "/v.mp4", "old");
    // An existing target counts as success, so true means that a file is at the path, not that
    // this call's bytes are in it.
    ASSERT_TRUE(WriteNewFile(*file, data + "/v.mp4", why));
    EXPECT_EQ(ReadFile(data + "/v.mp4"), "old");
}

// Runs of the app copying into one data folder at once (here, processes) all succeed: none
// takes another's copy in flight for a leftover.
TEST_F(Write, CopiesRunningAtOnceAllSucceed) {
    const std::string bytes = Bytes();
    WriteFile(assets + "/big.bin", bytes);
    // Loaded once before the forks, so the children share one opened file. A descriptor inherited
    // through fork shares its read offset too, so a copy must not rely on the current position.
    auto file = Load("big.bin");
    ASSERT_TRUE(file);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        // The child leaves through _exit with its result as the exit code. Returning instead would
        // run the rest of the test and the fixture's teardown in the child, under the feet of the
        // others.
        if (child == 0) {
            std::string why;
            ::_exit(WriteNewFile(*file, data + "/big.bin", why) ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED comes first because the exit code has no meaning for a child ended by a
        // signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadFile(data + "/big.bin"), bytes);
    EXPECT_THAT(Entries(data), ElementsAre("big.bin"));
}

TEST_F(Write, AFailureSaysWhyAndLeavesNothing) {
    WriteFile(assets + "/v.mp4", "bytes");
    auto file = Load("v.mp4");
    ASSERT_TRUE(file);
    // A regular file in the place of a parent folder makes the system answer ENOTDIR, whose text
    // is expected below.
    WriteFile(data + "/blocker", "a file where a folder should be");
    std::string why;
    EXPECT_FALSE(WriteNewFile(*file, data + "/blocker/v.mp4", why));
    EXPECT_EQ(why, "Not a directory");

    // A source that shrank under the loader's feet is not copied short.
    fs::resize_file(assets + "/v.mp4", 2);
    // The file had 5 bytes when it was loaded and has 2 now, so reading meets the end early and
    // the copy is given up.
    EXPECT_FALSE(WriteNewFile(*file, data + "/v.mp4", why));
    EXPECT_THAT(why, StartsWith("the file ended"));
    // Neither failure may leave a temporary file behind.
    EXPECT_THAT(Entries(data), ElementsAre("blocker"));
}

}  // namespace
}  // namespace retablo
