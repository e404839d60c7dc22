// What a scenario can find out from inside: help, the hierarchy, classes' fields and
// operations; values checked against what the scene holds.
#include "platform/ui/Controls.h"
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

// One control of each kind the commands work, twice by one name: first under an inactive
// parent, then under an active one; and a toggle whose first is active but locked.
void BuildControlTwins() {
    for (const char* parent : {"Off", "On"}) {
        GameObject& p = GameObject::Create(parent);
        GameObject& button = GameObject::Create("Press", &p);
        button.AddComponent<Image>();
        button.AddComponent<Button>();
        GameObject::Create("Switch", &p).AddComponent<Toggle>();
        GameObject::Create("Field", &p).AddComponent<InputField>();
        GameObject::Create("Bar", &p).AddComponent<Scrollbar>();
        if (std::string(parent) == "Off") p.SetActive(false);
    }
    for (bool locked : {true, false}) GameObject::Create("Lock").AddComponent<Toggle>().interactable = !locked;
}
const bool kControlTwins = SceneManager::RegisterExtra("FixtureControlTwins", BuildControlTwins);

struct SharedNameCase {
    const char* line;
    const char* warning;  // empty: none
};

class SharedName : public ::testing::TestWithParam<SharedNameCase> {};

// Every command that works a control by its name warns alike when the name picks one that
// cannot be worked; a path chose its object and is not warned about.
TEST_P(SharedName, WarnsOnlyWhereABareNamePicksAnUnusableOne) {
    const auto& c = GetParam();
    auto r = RunScenario(std::string("scene FixtureControlTwins\n") + c.line + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    if (*c.warning) EXPECT_THAT(r.out, HasSubstr(std::string("warning: ") + c.warning + "\n"));
    else EXPECT_THAT(r.out, Not(HasSubstr("warning:")));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SharedName,
    ::testing::Values(
        SharedNameCase{"click Press", "click Press: 2 objects are named Press; the one taken, Off/Press, is inactive; "
                                      "the others: On/Press"},
        SharedNameCase{"pointer click Press", "pointer Press: 2 objects are named Press; the one taken, Off/Press, "
                                              "is inactive; the others: On/Press"},
        SharedNameCase{"toggle Switch on", "toggle Switch: 2 objects are named Switch; the one taken, Off/Switch, is "
                                           "inactive; the others: On/Switch"},
        SharedNameCase{"type Field Sala 2", "type Field: 2 objects are named Field; the one taken, Off/Field, is "
                                            "inactive; the others: On/Field"},
        SharedNameCase{"drag begin Bar 0.5", "drag Bar: 2 objects are named Bar; the one taken, Off/Bar, is "
                                             "inactive; the others: On/Bar"},
        SharedNameCase{"toggle Lock on", "toggle Lock: 2 objects are named Lock; the one taken, Lock, cannot be "
                                         "worked; the others: Lock"},
        SharedNameCase{"toggle Off/Switch on", ""}, SharedNameCase{"type On/Field Sala 2", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A name that finds nothing suggests the nearest of the objects there are (of the kind the
// command works, where it works one); a path keeps its way to the object.
TEST(Discover, AnUnknownObjectNameSuggestsTheNearestThere) {
    struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"click Pres", "no button named Pres (did you mean 'Press'?)"},
        {"toggle On/Swtich on", "no toggle named On/Swtich (did you mean 'On/Switch'?)"},
        {"expect Felid.active true", "no object named Felid (did you mean 'Field'?)"},
        {"drag begin Switch", "no scrollbar or slider named Switch\n"},  // no bar is near that name
        {"tree Baar", "no object named Baar (did you mean 'Bar'?)"},
    };
    for (const auto& c : cases) {
        auto r = RunScenario(std::string("scene FixtureControlTwins\n") + c.line + "\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_THAT(r.err, HasSubstr(std::string("test.scenario:2: ") + c.error)) << c.line;
    }
}

}  // namespace
}  // namespace retablo
