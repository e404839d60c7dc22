// What checks match and what a run says of itself with --json.
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::RunScenario;

// A log or popup text matches a ~pattern whole; ~~ stands for a text that begins with ~.
TEST(Checks, PatternsMatchAWholeTimelineText) {
    RunOptions options;
    options.keepGoing = true;
    auto r = RunScenario(
        "scene BodyGuide\n"
        "frames 2\n"
        "expect log ~Load target \\{id = 1, .*\\} into ImageTracker => True\n"
        "expect no-log ~Load target \\{id = 7.*\n"
        "expect log ~Load target\n"
        "expect log ~~Load target {id = 1, name = respiratorio, size = (0.2, 0.3)} into ImageTracker => True\n"
        "expect error ~Load.*\n"
        "expect popup ~.* 3\n",
        options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "test.scenario:5: expected log ~Load target, got no such line\n"
              "test.scenario:6: expected log \"~Load target {id = 1, name = respiratorio, size = (0.2, 0.3)} into "
              "ImageTracker => True\", got no such line\n"
              "test.scenario:7: expected error ~Load.*, got no such line\n"
              "test.scenario:8: expected popup ~.* for 3s, got no such popup\n");
}

// With --json a dumped value keeps its type, a failure is a record with the path, and the
// run ends with one record of its result.
TEST(Checks, JsonRecordsAreTyped) {
    RunOptions options;
    options.json = true;
    auto r = RunScenario(
        "scene FixtureProbe\n"
        "frames 2\n"
        "dump Root/Child.localPosition\n"
        "dump Root.active\n"
        "dump @Probe.numbers\n"
        "dump Root.name\n"
        "expect @Probe.clicks 2\n",
        options);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("{\"kind\":\"dump\",\"path\":\"Root/Child.localPosition\",\"value\":[1.0,2.0,3.0]}\n"
                                 "{\"kind\":\"dump\",\"path\":\"Root.active\",\"value\":true}\n"
                                 "{\"kind\":\"dump\",\"path\":\"@Probe.numbers\",\"value\":[4.0,5.0]}\n"
                                 "{\"kind\":\"dump\",\"path\":\"Root.name\",\"value\":\"Root\"}\n"
                                 "{\"kind\":\"failure\",\"file\":\"test.scenario\",\"line\":7,\"path\":\"@Probe.clicks\","
                                 "\"expected\":\"2\",\"got\":\"0\",\"message\":\"expected 2, got 0\"}\n"
                                 "{\"result\":\"failed\",\"frames\":2,\"time\":0.0333"));
    EXPECT_EQ(r.err, "test.scenario:7: expected 2, got 0\n");  // standard error keeps the contract's form

    r = RunScenario("scene FixtureProbe\nfly\n", options);
    EXPECT_EQ(r.out, "{\"kind\":\"error\",\"file\":\"test.scenario\",\"line\":2,\"message\":\"unknown command \\\"fly\\\"\"}\n"
                     "{\"result\":\"error\",\"frames\":0,\"time\":0.0}\n");
    // A path refused before any frame runs is an error record with the path too.
    r = RunScenario("scene FixtureProbe\nexpect @Probe.nope 1\nexpect log nothing\n", options);
    EXPECT_THAT(r.out, ::testing::StartsWith("{\"kind\":\"error\",\"file\":\"test.scenario\",\"line\":2,"
                                             "\"path\":\"@Probe.nope\",\"message\":"));
    // A path that names nothing when its line runs is an error record with the path.
    r = RunScenario("scene FixtureProbe\nexpect Nobody.active true\n", options);
    EXPECT_THAT(r.out, HasSubstr("{\"kind\":\"error\",\"file\":\"test.scenario\",\"line\":2,\"path\":\"Nobody.active\","
                                 "\"message\":\"no object named Nobody\"}\n"));
    r = RunScenario("frames 1\n", options);
    EXPECT_THAT(r.out, ::testing::EndsWith("{\"result\":\"passed\",\"frames\":1,\"time\":0.016666666666666666}\n"));
}

}  // namespace
}  // namespace retablo
