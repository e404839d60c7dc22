// `retablo test` over a folder of passing, failing and malformed files.
#include "tests/CaseName.h"
#include "tests/app/CommandLine.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::ProgramTest;

// Each test starts with a suite holding one file of each outcome, and runs the program on it. The
// counts and line numbers expected below come from these files.
class TestCommand : public ProgramTest {
protected:
    void SetUp() override {
        // The base class goes first, because the files are written through its Write.
        ProgramTest::SetUp();
        Write("suite/pass.scenario", "scene BodyGuide\nframes 2\nnote passing\n");
        Write("suite/fail.scenario", "scene BodyGuide\nnote failing\nexpect log no such line\nexpect log nor this\n");
        Write("suite/deeper/bad.scenario", "frames 1\nzzz 3\n");
        // Not counted in any summary, since only *.scenario files are picked up.
        Write("suite/notes.txt", "not a scenario\n");
    }
    // The summary line: the last of standard output.
    static std::string Summary(const std::string& out) {
        // Takes off the final line break, so that the search below finds the one before the last
        // line. With a single line the search finds nothing, and npos + 1 wraps to 0, which
        // returns all of it.
        std::string s = out.substr(0, out.size() - 1);
        return s.substr(s.rfind('\n') + 1);
    }
};

TEST_F(TestCommand, RunsEveryFileAndSumsThemUp) {
    auto r = Run("test suite --junit report.xml");
    EXPECT_EQ(r.status, 2) << r.err;  // one file in error outweighs one failed
    EXPECT_THAT(Summary(r.out), MatchesRegex("1 passed, 1 failed, 1 errors \\([0-9.]+ s\\)"));
    // In path order; the timeline of a failed file only, and why.
    EXPECT_THAT(r.out, MatchesRegex("ERROR suite/deeper/bad.scenario \\([0-9.]+ s\\)\n"
                                    "    suite/deeper/bad.scenario:2: unknown command \"zzz\"\n"
                                    "FAIL  suite/fail.scenario \\([0-9.]+ s\\)\n"
                                    "    \\[0 0.000\\] scene: BodyGuide\n"
                                    "    \\[0 0.000\\] note: failing\n"
                                    "    suite/fail.scenario:3: expected log \"no such line\", got no such line\n"
                                    "ok    suite/pass.scenario \\([0-9.]+ s\\)\n.*"));
    // The passing file did write a note, but its timeline is held back unless -v is given.
    EXPECT_THAT(r.out, Not(HasSubstr("note: passing")));
    EXPECT_THAT(r.out, Not(HasSubstr("\x1b[")));  // no colour off a terminal

    const std::string xml = Read(dir + "/report.xml");
    // Checks the report against the JUnit schema with the xmllint program, which must be
    // installed. The paths are quoted for the shell, and the complaints go to a file so that the
    // failure message can show them.
    const std::string check = "xmllint --noout --schema '" RETABLO_SOURCE_DIR "/tests/app/junit.xsd' '" + dir +
                              "/report.xml' 2>'" + dir + "/xmllint'";
    EXPECT_EQ(std::system(check.c_str()), 0) << Read(dir + "/xmllint") << xml;
    // The tests count includes the file in error: one passed, one failed and one in error make 3.
    EXPECT_THAT(xml, HasSubstr("<testsuite name=\"retablo\" tests=\"3\" failures=\"1\" errors=\"1\""));
    // The message stands in an XML attribute, so its quotes have to come out as &quot;.
    EXPECT_THAT(xml, HasSubstr("<failure message=\"suite/fail.scenario:3: expected log &quot;no such line&quot;, "
                               "got no such line\" type=\"expect\">"));
    EXPECT_THAT(xml, HasSubstr("<error message=\"suite/deeper/bad.scenario:2: unknown command &quot;zzz&quot;\""));
    // A passed case closes itself at once, with no failure or error element inside.
    EXPECT_THAT(xml, MatchesRegex("(.|\n)*<testcase name=\"suite/pass.scenario\" classname=\"suite\" time=\"[0-9.]+\"/>(.|\n)*"));

    // Without the malformed file the status says that one failed; with the passing one alone, 0.
    r = Run("test suite/pass.scenario suite/fail.scenario -v --keep-going");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("note: passing"));  // -v shows every timeline
    EXPECT_THAT(r.out, HasSubstr("suite/fail.scenario:4: expected log \"nor this\""));  // and every failed expect
    EXPECT_THAT(Summary(r.out), MatchesRegex("1 passed, 1 failed, 0 errors \\([0-9.]+ s\\)"));
    // The second argument is shell text that runs before the program: it moves into suite and
    // deletes the two bad files. With no path given, the current folder is searched, so the file
    // is listed as ./pass.scenario.
    r = Run("test", "cd suite/deeper/.. && rm deeper/bad.scenario fail.scenario &&");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("ok    ./pass.scenario"));
}

// Each file over fresh folders, and a folder holding .shared-data over one, in name order:
// the round trip's second file opens the map that its first saved.
TEST_F(TestCommand, SharesADataFolderOnlyWhereAFolderSaysSo) {
    const std::string roundTrip = RETABLO_SOURCE_DIR "/tests/scenarios/roundtrip";
    // Four jobs are allowed, yet the second file must still wait for the first, because it opens
    // what the first saved.
    auto r = Run("test '" + roundTrip + "' -j 4");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(Summary(r.out), MatchesRegex("2 passed, 0 failed, 0 errors .*"));
    std::filesystem::copy(roundTrip, dir + "/apart");
    // The copy differs from the original only in lacking this marker, so the failure below can
    // have no other cause.
    std::filesystem::remove(dir + "/apart/.shared-data");
    r = Run("test apart");
    // Without the shared data the second file has no map to open. That is an error, status 2, and
    // not a failed expect.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_THAT(r.out, HasSubstr("ERROR apart/2_reopen.scenario"));
}

TEST_F(TestCommand, FilterAndShardPickFromTheSortedFiles) {
    for (const char* name : {"a", "b", "c", "d", "e"}) Write(std::string("many/") + name + ".scenario", "frames 1\n");
    // Gives the letters of the files named in the output. It asks in alphabetical order, so the
    // result says which files ran and not in what order.
    auto names = [](const std::string& out) {
        std::string picked;
        for (const char* name : {"a", "b", "c", "d", "e"})
            if (out.find(std::string("many/") + name + ".scenario") != std::string::npos) picked += name;
        return picked;
    };
    // Shard K/N takes the K-th file and every N-th after it: 1/2 of a to e is the first, third and
    // fifth.
    EXPECT_EQ(names(Run("test many --shard 1/2").out), "ace");
    EXPECT_EQ(names(Run("test many --shard 2/2").out), "bd");
    // The third file only, as the next would be the sixth of five.
    EXPECT_EQ(names(Run("test many --shard 3/3").out), "c");
    // The pattern is matched against the whole path, so it needs the leading star to get past
    // "many/".
    EXPECT_EQ(names(Run("test many --filter '*[bd].scen*'").out), "bd");
    // Paths begin the way the argument was given; with "." they start with "./", and the pattern
    // has to say so.
    EXPECT_EQ(names(Run("test . --filter './many/e*'").out), "e");
    // Share 2/3 of all five files would be b and e, and the filter keeps e out.
    EXPECT_EQ(names(Run("test many --filter '*/[a-d].scenario' --shard 2/3").out), "b");
}

// A file that never ends is stopped at its timeout as an error; the others go on.
TEST_F(TestCommand, AFileThatNeverEndsIsStoppedAtItsTimeout) {
    // A hundred million frames would end some day, but far beyond the 3 seconds allowed. The large
    // dt moves game time only; the timeout is in real time.
    Write("slow/forever.scenario", "dt 10\nframes 100000000\n");
    Write("slow/quick.scenario", "frames 1\n");
    // Long enough for a one-frame run under the sanitizers on a busy machine.
    auto r = Run("test slow --timeout 3 --junit slow.xml");
    // A timeout counts as an error and not as a failed expect, so the status is 2 although the
    // quick file passed.
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.out, HasSubstr("ERROR slow/forever.scenario"));
    EXPECT_THAT(r.out, HasSubstr("    slow/forever.scenario: timed out after 3 s\n"));
    EXPECT_THAT(r.out, HasSubstr("ok    slow/quick.scenario"));
    // The report carries the same message as the console.
    EXPECT_THAT(Read(dir + "/slow.xml"), HasSubstr("<error message=\"slow/forever.scenario: timed out after 3 s\""));
}

// The arguments after "test" and the complete error text they must produce.
struct BadRun {
    const char* name;
    const char* args;
    const char* err;
};

// Built on TestCommand so that the suite folder exists: where a case names it, the fault lies in
// the other words.
class TestCommandRefuses : public TestCommand, public ::testing::WithParamInterface<BadRun> {};

// Bad words are refused before any file runs.
TEST_P(TestCommandRefuses, BeforeAnyFileRuns) {
    // Used by two cases, as a folder with no scenarios and as a report path that is already a
    // folder.
    std::filesystem::create_directories(dir + "/empty");
    auto r = Run(std::string("test ") + GetParam().args);
    EXPECT_EQ(r.status, 2);
    // Not even a result line, although most of the cases name a suite that could run.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, GetParam().err);
    // Refusing the folder as a report path must not leave a file in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/empty"));
}

// A report that cannot be written is found out before the suite is run, so no results are lost at
// the end. Faults in an option's value add the hint about help; faults in paths and filters do
// not. The shard cases sit just outside the range on both sides, and -j is reported under its long
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestCommandRefuses,
    ::testing::Values(
        BadRun{"missing_path", "suite nowhere", "retablo test: nowhere: no such file or folder\n"},
        BadRun{"no_scenarios", "empty", "retablo test: empty: no scenario files (*.scenario) in the folder\n"},
        BadRun{"filter_matches_none", "suite --filter '*.txt'",
               "retablo test: no scenario file matches --filter *.txt\n"},
        BadRun{"junit_in_no_folder", "suite --junit nowhere/report.xml",
               "retablo test: nowhere/report.xml: cannot write the JUnit report: No such file or directory\n"},
        BadRun{"junit_a_folder", "suite --junit empty",
               "retablo test: empty: cannot write the JUnit report: it is a folder\n"},
        BadRun{"shard_zero", "suite --shard 0/2",
               "retablo test: --shard 0/2: not K/N with K from 1 to N\nRun 'retablo help test' for its arguments "
               "and options.\n"},
        BadRun{"shard_past_n", "suite --shard 3/2",
               "retablo test: --shard 3/2: not K/N with K from 1 to N\nRun 'retablo help test' for its arguments "
               "and options.\n"},
        BadRun{"jobs_zero", "suite -j 0",
               "retablo test: --jobs: Value 0 not in range 1 to 1024\nRun 'retablo help test' for its arguments "
               "and options.\n"}),
    testing::ByName{});

}  // namespace
}  // namespace retablo
