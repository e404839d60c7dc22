// The program's command line as users meet it: its subcommands, their options and errors.
#include "tests/CaseName.h"
#include "tests/app/CommandLine.h"

#include <gmock/gmock.h>

#include <regex>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ProgramTest;

class Scenarios : public ProgramTest {};

// A scenario is read no further than its cap, from a file or from standard input, so an
// endless one ends.
TEST_F(Scenarios, AreReadNoFurtherThanTheirCap) {
    auto r = Run("run /dev/zero");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "/dev/zero: too large (over 67108864 bytes)\n");
    EXPECT_EQ(r.out, "");

    Write("16", "frames 1\nclear\n\n");
    Write("17", "frames 1\nclear\n\n\n");
    EXPECT_EQ(Run("run 16 --data data", "RETABLO_MAX_SCENARIO_BYTES=16").status, 0);
    r = Run("run 17 --data data", "RETABLO_MAX_SCENARIO_BYTES=16");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "17: too large (over 16 bytes)\n");
    EXPECT_EQ(r.out, "");

    EXPECT_EQ(Run("run - --data data <16", "RETABLO_MAX_SCENARIO_BYTES=16").status, 0);
    r = Run("run - --data data <17", "RETABLO_MAX_SCENARIO_BYTES=16");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("-: too large (over 16 bytes)\n"));
    r = Run("run - --data data </dev/zero", "RETABLO_MAX_SCENARIO_BYTES=1000");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("-: too large (over 1000 bytes)\n"));

    r = Run("run 16 --data data", "RETABLO_MAX_SCENARIO_BYTES=16M");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "RETABLO_MAX_SCENARIO_BYTES: \"16M\" is not a number of bytes above 0; using 67108864\n");
}

class Tour : public ProgramTest {
protected:
    // A user's environment inside the test's folder: its data folder and its temporary one.
    std::string User() const { return "env -u XDG_DATA_HOME HOME='" + dir + "/home' TMPDIR='" + dir + "/tmp'"; }
    std::string UserData() const { return dir + "/home/.local/share/retablo"; }
    void SetUp() override {
        ProgramTest::SetUp();
        std::filesystem::create_directories(dir + "/home");
        std::filesystem::create_directories(dir + "/tmp");
    }
};

// The built-in tour saves a map and opens the first listed: it runs over fresh folders,
// removed after, unless it is given one; a scenario file keeps the user's data folder.
TEST_F(Tour, RunsOverFreshFoldersUnlessGivenOne) {
    auto r = Run("run", User());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(UserData()));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp"));

    r = Run("run --data given", User());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::is_empty(dir + "/given/SparseSpatialMap"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp"));

    r = Run("run --cloud shared-cloud", User());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(UserData()));
    EXPECT_FALSE(std::filesystem::is_empty(dir + "/shared-cloud"));

    r = Run(std::string("run '") + RETABLO_SOURCE_DIR + "/scenarios/tour.scenario'", User());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::is_empty(UserData() + "/SparseSpatialMap"));
}

struct CommandLineCase {
    const char* name;
    const char* args;
    int status;
    const char* firstLine;  // of standard output when the status is 0, else of standard error
};

class CommandLine : public ProgramTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, SaysWhatItDoes) {
    const CommandLineCase& c = GetParam();
    auto r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.FirstLine(c.status == 0 ? r.out : r.err), c.firstLine) << r.out << r.err;
    const std::string args = c.args;
    if (c.status == 2 && args.find(' ') != std::string::npos && !args.starts_with("help")) {
        // A subcommand's bad words point at its own help.
        EXPECT_THAT(r.err, HasSubstr("Run 'retablo help " + args.substr(0, args.find(' ')) + "'"));
    }
}

const std::string kVersionLine = "retablo " RETABLO_VERSION " (commit ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"no_subcommand", "", 2,
                        "retablo: an augmented-reality app (a body-systems guide, a scene launcher, a sparse spatial map"},
        CommandLineCase{"unknown", "rnu", 2, "retablo: 'rnu' is not a command (did you mean 'run'?)"},
        CommandLineCase{"unknown_far", "zzzzzz", 2, "retablo: 'zzzzzz' is not a command"},
        CommandLineCase{"bad_option", "run --bogus", 2, "retablo run: The following argument was not expected: --bogus"},
        CommandLineCase{"bad_option_maps", "maps --dt 1", 2, "retablo maps: The following arguments were not expected: 1 --dt"},
        CommandLineCase{"bad_value", "run --dt fast", 2,
                        "retablo run: --dt: \"fast\" is not a number of seconds above 0"},
        CommandLineCase{"help", "help", 0,
                        "retablo: an augmented-reality app (a body-systems guide, a scene launcher, a sparse spatial map"},
        CommandLineCase{"help_run", "help run", 0, "Run a scenario file, standard input (-) or the built-in tour"},
        CommandLineCase{"help_typo", "help maap", 2, "retablo help: 'maap' is not a command (did you mean 'maps'?)"},
        CommandLineCase{"run_help", "run --help", 0, "Run a scenario file, standard input (-) or the built-in tour"},
        CommandLineCase{"classes", "classes", 0, "ARSession"},
        CommandLineCase{"scenes_extra", "scenes now", 2, "retablo scenes: The following argument was not expected: now"},
        CommandLineCase{"record_without_stdin", "run x.scenario --record r", 2,
                        "retablo run: --record writes what is typed: it goes with -"}),
    testing::ByName{});

// The version and commit, on the program and on every subcommand.
TEST_F(ProgramTest, EveryCommandTellsItsVersion) {
    for (const char* command : {"", "run ", "maps ", "cloud ", "scenes ", "classes ", "help "}) {
        SCOPED_TRACE(command);
        auto r = Run(std::string(command) + "--version");
        EXPECT_EQ(r.status, 0);
        EXPECT_THAT(r.out, StartsWith(kVersionLine));
    }
}

// The help names the data folder that --data means when it is left out.
TEST_F(ProgramTest, HelpNamesTheDefaultDataFolder) {
    auto r = Run("help", "env -u XDG_DATA_HOME HOME=/home/someone");
    EXPECT_THAT(r.out, HasSubstr("Data folder (--data) by default: /home/someone/.local/share/retablo\n"));
    r = Run("help maps", "XDG_DATA_HOME=/elsewhere");
    EXPECT_THAT(r.out, HasSubstr("(default: /elsewhere/retablo)"));
}

// The files a scenario names are found beside it first, then from the current folder.
TEST_F(ProgramTest, FilesAScenarioNamesAreFoundBesideItFirst) {
    Write("sub/near.json", "{\"points\":[[0,1,2]]}");
    Write("here.json", "{\"points\":[[0,1,2],[0,1,3]]}");
    Write("sub/both.json", "{\"points\":[[0,1,2]]}");
    Write("both.json", "not a world");
    Write("sub/s.scenario", "world near.json\nworld here.json\nworld both.json\nframes 1\n");
    auto r = Run("run sub/s.scenario --data data");
    EXPECT_EQ(r.status, 0) << r.err;
    Write("sub/t.scenario", "world nowhere.json\n");
    r = Run("run sub/t.scenario --data data");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, StartsWith("sub/t.scenario:1: nowhere.json: "));
    // Standard input keeps the current folder.
    r = Run("run - --data data <sub/s.scenario");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, StartsWith("-:1: near.json: "));
    // A picture goes beside the scenario when its folder is there, else from here.
    std::filesystem::create_directories(dir + "/sub/pics");
    std::filesystem::create_directories(dir + "/here");
    Write("sub/u.scenario", "frames 1\nshot a.png\nshot pics/b.png\nshot here/c.png\n");
    r = Run("run sub/u.scenario --data data");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* made : {"sub/a.png", "sub/pics/b.png", "here/c.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/" + made)) << made;
}

// One seed gives one run, byte for byte, map IDs included; another seed other IDs.
TEST_F(ProgramTest, OneSeedGivesTheSameRunTwice) {
    auto first = Run("run --seed 7 --json");
    auto second = Run("run --seed 7 --json");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_THAT(first.out, ::testing::ContainsRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(Run("run --seed 8 --json").out, first.out);
    EXPECT_NE(Run("run --json").out, Run("run --json").out);
}

// A file's `seed N` does what --seed N does; --seed on the command line wins over it.
TEST_F(ProgramTest, ASeedLineIsTheSeedOptionInAFile) {
    const std::string tour = Read(RETABLO_SOURCE_DIR "/scenarios/tour.scenario");
    Write("seeded.scenario", "seed 7\n" + tour);
    auto ids = [](const std::string& out) {
        static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
        std::string all;
        for (std::sregex_iterator it(out.begin(), out.end(), uuid), end; it != end; ++it) all += it->str() + " ";
        return all;
    };
    auto line = Run("run seeded.scenario --data a");
    ASSERT_EQ(line.status, 0) << line.err;
    ASSERT_NE(ids(line.out), "");
    EXPECT_EQ(ids(line.out), ids(Run("run --seed 7").out));
    auto option = Run("run seeded.scenario --data b --seed 8");
    ASSERT_EQ(option.status, 0) << option.err;
    EXPECT_EQ(ids(option.out), ids(Run("run --seed 8").out));
    EXPECT_NE(ids(option.out), ids(line.out));
}

}  // namespace
}  // namespace retablo
