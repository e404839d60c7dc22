// The program's command line as users meet it: its subcommands, their options and errors.
#include "tests/app/CommandLine.h"

#include <gmock/gmock.h>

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

}  // namespace
}  // namespace retablo
