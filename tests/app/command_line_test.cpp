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

}  // namespace
}  // namespace retablo
