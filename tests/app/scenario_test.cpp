// The scenario runner as users meet it: refusals before any frame, failures, paths, words.
#include "platform/engine/Registry.h"
#include "platform/ui/UI.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::RunScenario;

// Something for paths and calls to work on: a number, a text, a list and a reference to read, and
// operations whose arguments are words, numbers, booleans, objects and components.
class Probe : public Behaviour {
public:
    int clicks = 0;
    std::string said;
    std::vector<int> numbers{4, 5};
    Ref<GameObject> target;
    void Click() { ++clicks; }
    // Adds to what was said before, so the result depends on earlier calls: "a b\t" twice and loud
    // gives "a b\t!a b\t!".
    void Say(const std::string& text, int times, bool loud) {
        for (int i = 0; i < times; ++i) said += loud ? text + "!" : text;
    }
    void Point(GameObject* g) { target = Ref<GameObject>(g); }
    // Replaces the text instead of adding to it, so `said` is just "Go" after a Press on Go,
    // whatever Say left there. A null button gives "none".
    void Press(Button* b) { said = b ? b->gameObject().name() : "none"; }
};

// Only what is listed here can be named in a scenario. The refusals below count on it: `volume`
// and `Shout` must stay off the list, and `clicsk` and `Clik` must stay close to names on it to
// get their suggestions.
RETABLO_CLASS(Probe, Behaviour) {
    c.Field("clicks", &Probe::clicks);
    c.Field("said", &Probe::said);
    c.Field("numbers", &Probe::numbers);
    c.Field("target", &Probe::target);
    c.Operation("Click", &Probe::Click);
    c.Operation("Say", &Probe::Say);
    c.Operation("Point", &Probe::Point);
    c.Operation("Press", &Probe::Press);
}

void BuildProbeScene() {
    GameObject& root = GameObject::Create("Root");
    GameObject& child = GameObject::Create("Child", &root);
    // The scenarios compare these numbers, and child[0] and childCount depend on the order and
    // number of objects made under Root.
    child.transform().SetLocalPosition({1, 2, 3});
    child.transform().SetLocalEulerAngles({0, 90, 0});
    Probe& probe = root.AddComponent<Probe>();
    GameObject& b = GameObject::Create("Go", &root);
    b.AddComponent<Image>();
    // The button finds the method by its text name, which must match an Operation registered
    // above.
    b.AddComponent<Button>().onClick.Bind(probe, "Click");
    GameObject& hidden = GameObject::Create("Hidden", &root);
    hidden.SetActive(false);
    hidden.AddComponent<Image>();
    // Bound to the same counter as Go, so a click that got through to the inactive button would
    // show as a second click.
    hidden.AddComponent<Button>().onClick.Bind(probe, "Click");
}
// The initialiser registers the scene before the tests run, so that `scene FixtureProbe` passes
// the check for known scenes.
const bool registeredProbe = SceneManager::RegisterExtra("FixtureProbe", BuildProbeScene);

struct Refusal {
    const char* text;
    const char* why;
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// A malformed scenario is refused whole, naming the line and the fault, before any frame.
TEST_P(Refused, BeforeAnyFrameRuns) {
    auto r = RunScenario(std::string("scene FixtureProbe\nframes 1\n") + GetParam().text + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("test.scenario:3: "));
    EXPECT_THAT(r.err, HasSubstr(GetParam().why));
    EXPECT_EQ(r.out, "");  // not even the scene load
}

// Each entry needs only a part of the message. A path is checked as far as the registered classes
// allow before anything runs, and so is the value's type: a position is 3 numbers, so "0 0" is
// refused. Near misses also check the suggested name, as `frame` for `frames`.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(Refusal{"jump 3", "unknown command \"jump\""},
                      Refusal{"frames three", "\"three\" is not a whole number"},
                      Refusal{"frames -1", "is not a whole number"},
                      Refusal{"wait", "wait takes 1 argument"},
                      Refusal{"dt 0", "must be more than 0"},
                      Refusal{"scene Nowhere", "no scene \"Nowhere\" in the build list"},
                      Refusal{"expect Root.colour red", "no property or component colour"},
                      Refusal{"expect @Nothing.x 1", "no class named Nothing"},
                      Refusal{"expect @Probe.volume 1", "no field volume on Probe"},
                      Refusal{"expect Root.Probe.volume 1", "no field volume on Probe"},
                      Refusal{"expect Root.active", "needs a value"},
                      Refusal{"expect Root.child[x] 1", "is not an index"},
                      Refusal{"call @Probe.Shout", "no operation Shout on Probe"},
                      Refusal{"call @Probe.Say hi", "Say takes 3 arguments, not 1"},
                      Refusal{"call @Probe.Say hi two true", "argument 2 must be a whole number"},
                      Refusal{"call @Probe.Say hi 2 yes", "argument 3 must be true or false"},
                      Refusal{"click \"Go", "a quoted word is not closed"},
                      Refusal{"click \"G\\o\"", "unknown escape \\o"},
                      Refusal{"platform amiga", "unknown platform \"amiga\""},
                      Refusal{"clock 2026-02-30 10:00", "not a date and time"},
                      Refusal{"screen 1080", "screen takes 2 arguments"},
                      Refusal{"frame 3", "unknown command \"frame\" (did you mean 'frames'?)"},
                      Refusal{"platform android", "android takes an SDK level, a whole number from 1 to 1000"},
                      Refusal{"platform android 0", "only android takes an SDK level, a whole number from 1"},
                      Refusal{"expect log ~(unclosed", "\"(unclosed\" is not a regular expression"},
                      Refusal{"expect popup ~[ 3", "\"[\" is not a regular expression"},
                      Refusal{"expect @Probe.clicsk 1", "no field clicsk on Probe (did you mean 'clicks'?)"},
                      Refusal{"expect @Prob.clicks 1", "no class named Prob (did you mean 'Probe'?)"},
                      Refusal{"expect Root.actve true", "(did you mean 'active'?)"},
                      Refusal{"call @Probe.Clik", "no operation Clik on Probe (did you mean 'Click'?)"},
                      Refusal{"expect Root.active yes",
                              "\"yes\" cannot be the value of Root.active, which is true or false"},
                      Refusal{"expect Root/Child.position 0 0",
                              "\"0 0\" cannot be the value of Root/Child.position, which is 3 numbers"},
                      Refusal{"expect @Probe.clicks many",
                              "\"many\" cannot be the value of @Probe.clicks, which is a number"},
                      Refusal{"expect Root.Probe.clicks 1 2", "which is a number"}));

TEST(Scenario, EveryBadLineIsReportedNotJustTheFirst) {
    // Both lines must be in the errors of a single run, so the check goes on after the first bad
    // one.
    auto r = RunScenario("scene FixtureProbe\nfly\nswim\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("test.scenario:2: unknown command \"fly\""));
    EXPECT_THAT(r.err, HasSubstr("test.scenario:3: unknown command \"swim\""));
}

TEST(Scenario, AFailedExpectStopsTheRunWithExpectedAndGot) {
    // One click makes the count 1, so the expect for 2 fails and the last click is not reached.
    auto r = RunScenario(
        "scene FixtureProbe\n"
        "click Go\n"
        "expect @Probe.clicks 2\n"
        "click Go\n");
    // Status 1 is a scenario that was well formed but did not hold; 2 is for lines that could not
    // be accepted or carried out.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "test.scenario:3: expected 2, got 1\n");
}

TEST(Scenario, ClicksCallsAndPaths) {
    // Clicking the inactive Hidden is no error and does not count, so clicks stays 1. Angles are
    // compared as directions: 450 - 360 = 90 matches the child's 90, and -270.0004 + 360 = 89.9996
    // is close enough. Root has 3 children: Child, Go and Hidden. A path can go on through a
    // reference, as target.localPosition does once Point has set it.
    auto r = RunScenario(R"(
# Comments and blank lines are skipped.
scene FixtureProbe
click Go   # a trailing comment
click Hidden
expect @Probe.clicks 1
call @Probe.Say "a b\t" 2 true
expect @Probe.said "a b\t!a b\t!"
call @Probe.Point Child
expect @Probe.target.localPosition 1 2 3
expect @Probe.target.parent Root
expect Root.child[0] Child
expect Root.childCount 3
expect Root/Child.localEulerAngles 0 450 0
expect Root/Child.eulerAngles 0 -270.0004 0
expect @Probe.numbers.count 2
expect @Probe.numbers[1] 5
expect @Probe.gameObject Root
expect Go.Button.interactable true
expect Go.Image.color 1 1 1 1
call @Probe.Press Go
expect @Probe.said Go
expect Hidden.active false
expect Hidden.activeInHierarchy false
)");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Scenario, RuntimePathsThatNameNothingFailWithStatusTwo) {
    // The line is well formed, and whether an object of that name exists is known only once the
    // scene is loaded. That gives status 2, not the 1 of a value that differs.
    auto r = RunScenario("scene FixtureProbe\nexpect Nobody.active true\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "test.scenario:2: no object named Nobody\n");
    // Root's three children are child[0] to child[2], so 7 is a valid index that names nothing.
    r = RunScenario("scene FixtureProbe\nexpect Root.child[7] x\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Root has 3 children, no child[7]"));
    r = RunScenario("scene FixtureProbe\nclick Nobody\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("no button named Nobody"));
}

TEST(Scenario, TimelineLinesAndChecksOfTheLog) {
    // The value after `expect log` runs to the end of the line, so its quotes and spaces need no
    // escaping. No line tries to load Nowhere, so the expect has to fail.
    auto r = RunScenario(
        "scene FixtureProbe\n"
        "frames 2\n"
        "wait 0.5\n"
        "expect log Scene 'Nowhere' couldn't be loaded because it is not in the build list.\n");
    EXPECT_EQ(r.status, 1);
    // The brackets hold the frame number and the game time in seconds, both 0 when the scene
    // loads.
    EXPECT_THAT(r.out, HasSubstr("[0 0.000] scene: FixtureProbe\n"));
    EXPECT_THAT(r.err, HasSubstr("got no such line"));
}

TEST(Scenario, DumpListsAnObjectsPropertiesAndComponents) {
    // Dump takes an object, which lists its own properties and its components' fields, or a path
    // to one value, which prints as a single line.
    auto r = RunScenario("scene FixtureProbe\ndump Root\ndump @Probe.numbers\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Root.active = true\n"));
    EXPECT_THAT(r.out, HasSubstr("Root.Probe.clicks = 0\n"));
    EXPECT_THAT(r.out, HasSubstr("@Probe.numbers = [4, 5]\n"));
}

TEST(Scenario, JsonTimeline) {
    RunOptions options;
    // In JSON each timeline entry is an object on its own line, and a last one gives the result.
    // The whole output is compared, so a new key or another order of keys fails here.
    options.json = true;
    auto r = RunScenario("scene FixtureProbe\n", options);
    EXPECT_EQ(r.out, "{\"frame\":0,\"time\":0.0,\"kind\":\"scene\",\"text\":\"FixtureProbe\"}\n"
                     "{\"result\":\"passed\",\"frames\":0,\"time\":0.0}\n");
}

TEST(Scenario, TypedLinesRunAsTheyComeAndBadOnesAreSkipped) {
    // Unlike a file, typed input is not refused whole: the click and the expect after the bad line
    // still run.
    std::istringstream in("scene FixtureProbe\nfly\nclick Go\nexpect @Probe.clicks 1\n");
    std::ostringstream out, err;
    int status;
    {
        // The inner scope ends the runner before the log is captured and the streams are compared.
        ScenarioRunner runner({}, out, err);
        status = runner.RunInteractive(in, "-");
    }
    Timeline::CaptureLog();
    // One bad line decides the status even though everything after it succeeded.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.str(), "-:2: unknown command \"fly\"\n");
}

TEST(Scenario, StartsOnTheFirstSceneOfTheBuildListWhenNoneIsNamed) {
    auto r = RunScenario("screen 800 600\nframes 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The name is taken from the build list itself, so the test holds when the list changes.
    EXPECT_THAT(r.out, HasSubstr("[0 0.000] scene: " + SceneManager::BuildList().front()));
}

}  // namespace
}  // namespace retablo
