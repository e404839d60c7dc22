// What a scenario can find out from inside: help, the hierarchy, classes' fields and
// operations; values checked against what the scene holds.
#include "platform/ui/UI.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunScenario;

TEST(Discover, HelpTreeAndDescribeSayWhatThereIs) {
    auto r = RunScenario(
        "help frames\n"
        "scene FixtureProbe\n"
        "tree Root\n"
        "describe Probe\n"
        "describe Go\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("usage: frames N\n"));
    EXPECT_THAT(r.out, HasSubstr("Root [Probe]\n  Child\n  Go [Image, Button]\n  Hidden (inactive) [Image, Button]\n"));
    EXPECT_THAT(r.out, HasSubstr("class Probe : Behaviour\n"));
    EXPECT_THAT(r.out, HasSubstr("  clicks: whole number\n  said: text\n"));
    EXPECT_THAT(r.out, HasSubstr("  target: object\n"));
    EXPECT_THAT(r.out, HasSubstr("  Say(text, whole number, bool)\n  Point(object)\n  Press(Button)\n"));
    EXPECT_THAT(r.out, HasSubstr("object Go\n"));
    EXPECT_THAT(r.out, HasSubstr("class Button"));

    r = RunScenario("help");
    EXPECT_THAT(r.out, HasSubstr("frames N\n"));
    EXPECT_THAT(r.out, HasSubstr("tree [PATH]\n"));
    r = RunScenario("help framse\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("test.scenario:1: unknown command \"framse\" (did you mean 'frames'?)"));
    r = RunScenario("scene FixtureProbe\ndescribe Nobody\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("test.scenario:2: no object or class named Nobody"));
}

// A value that only the scene can type is checked when its line runs: still a malformed
// line (status 2), never a failed check.
TEST(Discover, AValueThePathCannotHoldIsRefusedWhenItRuns) {
    auto r = RunScenario("scene FixtureProbe\nframes 1\nexpect Root.child[0].active maybe\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("test.scenario:3: \"maybe\" cannot be the value of Root.child[0].active, which is "
                                 "true or false"));
}

void BuildTwins() {
    for (const char* parent : {"Hidden", "Shown"}) {
        GameObject& p = GameObject::Create(parent);
        GameObject& twin = GameObject::Create("Twin", &p);
        twin.AddComponent<Image>();
        twin.AddComponent<Button>();
        if (std::string(parent) == "Hidden") p.SetActive(false);
    }
}
const bool kTwins = SceneManager::RegisterExtra("FixtureTwins", BuildTwins);

// A name that picks a control that cannot be worked, where others share it, says so.
TEST(Discover, ANameThatPicksAnUnusableOneOfSeveralWarns) {
    auto r = RunScenario("scene FixtureTwins\nclick Twin\nclick Shown/Twin\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("warning: click Twin: 2 objects are named Twin; the one taken, Hidden/Twin, is "
                                 "inactive; the others: Shown/Twin\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("click Shown/Twin")));
}

}  // namespace
}  // namespace retablo
