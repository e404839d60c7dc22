// Runs that could never end and numbers that would wrap are refused before any frame, with
// status 2 and the bound; unreadable scenarios and unwritable output are failures.
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::RunScenario;

// A table of scenario texts goes through RunScenario inside the test process, and the outcome is
// compared with the line and the reason the table expects. A separate test covers the other side
// of a limit, where the largest permitted values get through the check. What needs real files,
// pipes and exit codes is left to the RunCommand fixture, which starts the built program from a
// shell and keeps its standard error for the assertions.
struct OutOfRange {
    const char* name;
    const char* text;  // the last line is the one refused
    // Matched as a part of the message, so a case may quote just the words that matter to it.
    const char* why;
};

class BoundsTest : public ::testing::TestWithParam<OutOfRange> {};

TEST_P(BoundsTest, RefusedBeforeAnyFrameWithTheBound) {
    std::string text = GetParam().text;
    auto r = RunScenario(text + "\n");
    // The refused line is the last one, so its number is the newlines within the text plus one:
    // "dt 0.5\nframes 1\nseed 3" holds two and gives 3. The newline added for the run is not
    // counted.
    const int line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::StartsWith("test.scenario:" + std::to_string(line) + ": "));
    EXPECT_THAT(r.err, HasSubstr(GetParam().why));
    // Empty output shows that the whole text was checked before the earlier, valid lines ran.
    EXPECT_EQ(r.out, "");
}

// Many values sit right past a type or a limit. 4294967296 is 2^32 and would wrap to 0 in 32 bits,
// 4294967295 would turn into -1, and 18446744073709551616 is 2^64. WaitBeyondAtThisDt depends on
// the line before it: 100000.5 s at 0.001 s a frame is 100000500 frames, 500 too many.
// SeedAfterAFrame is about order, not size. The names become part of the test names, so they must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsTest,
    ::testing::Values(
        OutOfRange{"FramesBeyondLongLong", "frames 9223372036854775807",
                   "is out of range: at most 100000000 frames in one command"},
        OutOfRange{"FramesJustBeyond", "frames 100000001", "at most 100000000 frames in one command"},
        OutOfRange{"FramesNegativeHuge", "frames -99999999999999999999", "is not a whole number of frames"},
        OutOfRange{"WaitForever", "wait 1e300", "at most 100000000 frames in one command"},
        OutOfRange{"WaitBeyondAtThisDt", "dt 0.001\nwait 100000.5",
                   "at most 100000000 frames in one command, 100000 seconds at this frame duration (0.001 s)"},
        OutOfRange{"DtTooSmall", "dt 1e-7", "a frame lasts from 0.000001 to 10 seconds"},
        OutOfRange{"DtTooLarge", "dt 1e15", "a frame lasts from 0.000001 to 10 seconds"},
        OutOfRange{"ScreenWraps", "screen 4294967296 1920", "a size in pixels from 1 to 16384"},
        OutOfRange{"ScreenTooTall", "screen 1080 16385", "a size in pixels from 1 to 16384"},
        OutOfRange{"FingerWraps", "touch began 1 1 4294967295", "a finger id from 0 to 2147483647"},
        OutOfRange{"TouchBeyondAFloat", "touch began 1e39 1", "\"1e39\" is out of range: a number from"},
        OutOfRange{"MouseBeyondADouble", "mouse move 1 1e400", "\"1e400\" is out of range"},
        OutOfRange{"DragValueBeyondAFloat", "drag move Bar -1e39", "\"-1e39\" is out of range"},
        OutOfRange{"SdkLevelWraps", "platform android 4294967296", "a whole number from 1 to 1000"},
        OutOfRange{"SeedBeyond64Bits", "seed 18446744073709551616",
                   "a seed is a whole number from 0 to 18446744073709551615"},
        OutOfRange{"SeedNegative", "seed -1", "a seed is a whole number from 0 to 18446744073709551615"},
        OutOfRange{"SeedNotANumber", "seed 1e3", "\"1e3\" is not a whole number"},
        OutOfRange{"SeedAfterAFrame", "dt 0.5\nframes 1\nseed 3",
                   "seed comes before the first frame (line 2 runs frames)"}),
    [](const ::testing::TestParamInfo<OutOfRange>& info) { return std::string(info.param.name); });

// The table above runs as Cases/BoundsTest, so this plain test can use the name BoundsTest without
// a clash.
TEST(BoundsTest, TheLargestAllowedWaitAndAFrameDurationSetEarlierAreAccepted) {
    // 100000 s at 1 ms a frame is 10^8 frames, the most; checked, not run.
    auto r = RunScenario("dt 0.001\nwait 100000\nframes 100000000\nexpect @Nothing.x 1\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::StartsWith("test.scenario:4: no class named Nothing"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(Scenario, AByteOrderMarkAtTheStartIsSkipped) {
    // The literal is split because a hex escape takes in as many hex digits as follow, and the f
    // of "frames" is one.
    auto r = RunScenario("\xEF\xBB\xBF" "frames 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// `retablo run` as a user runs it.
class RunCommand : public ::testing::Test {
protected:
    // The process id keeps test programs running at the same time out of each other's folder.
    std::string dir = ::testing::TempDir() + "run-command-test-" + std::to_string(::getpid());
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The exit status of `retablo ARGS` run by the shell; standard error in `err`.
    int Run(const std::string& args) {
        // The redirection of standard error comes after args, so args can redirect standard input
        // and output for itself. The single quotes keep paths with spaces whole.
        const std::string command = std::string("'") + RETABLO_BINARY + "' " + args + " 2>'" + dir + "/err'";
        const int status = std::system(command.c_str());
        std::ifstream in(dir + "/err");
        // Replaces the text of the run before, so a check on err must follow directly after the
        // Run it is about.
        err.assign(std::istreambuf_iterator<char>(in), {});
        // -1 stands for a program or shell ended by a signal, and equals no status expected below.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err;
};

TEST_F(RunCommand, UnreadableScenariosAndUnwritableOutputAreFailures) {
    // A folder can be opened for reading but not read, which reaches the read failure; the missing
    // path further down reaches the open failure instead.
    EXPECT_EQ(Run("run '" + dir + "' >/dev/null"), 2);
    EXPECT_EQ(err, dir + ": cannot read the scenario file: Is a directory\n");
    EXPECT_EQ(Run("run - <'" + dir + "' >/dev/null"), 2);
    EXPECT_EQ(err, "-: cannot read the scenario from standard input\n");
    EXPECT_EQ(Run("run '" + dir + "/missing' >/dev/null"), 2);
    EXPECT_THAT(err, HasSubstr("cannot open the scenario file: No such file or directory"));
    // Every write to /dev/full fails as if the disk were full. This run has no scenario argument;
    // the next one with /dev/full reads its scenario from standard input.
    EXPECT_EQ(Run("run --data '" + dir + "' >/dev/full"), 2);
    EXPECT_THAT(err, HasSubstr("cannot write"));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // shell opens it.
    std::ofstream(dir + "/typed") << "scene BodyGuide\nframes 1\n";
    EXPECT_EQ(Run("run - --data '" + dir + "' <'" + dir + "/typed' >/dev/full"), 2);
    EXPECT_THAT(err, HasSubstr("cannot write"));
    EXPECT_EQ(Run("run --dt 1e15 >/dev/null"), 2);
    EXPECT_THAT(err, HasSubstr("a frame lasts from 0.000001 to 10 seconds"));
}

}  // namespace
}  // namespace retablo
