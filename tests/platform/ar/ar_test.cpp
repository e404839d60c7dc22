// Image tracking: targets load into their tracker on its first frame, ids in registration
// order, and the target command reports through a named controller.
#include "platform/ar/AR.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;

// Image-target controllers are driven in two ways here: directly, and by text scenarios run
// against a registered scene. In the direct tests, callbacks on each controller add a line to one
// shared list, so comparing the list checks the order, the ids and the absence of extra events
// together. The scenario tests read the run's exit status and error text instead, where a refused
// or failed command gives status 2 and names its line in the script.
struct Heard {
    std::vector<std::string> events;
};

class Tracking : public testing::EngineTest {
protected:
    // The listeners must be in place before the object is activated, because with a tracker
    // already running the load is reported during SetActive. The tracker may be null, for a target
    // that belongs to none or is linked later.
    ImageTargetController& MakeTarget(const std::string& name, ImageTracker* tracker, bool active = true) {
        GameObject& g = GameObject::Create(name);
        g.SetActive(false);  // wired before it wakes, as a scene would have it
        ImageTargetController& c = g.AddComponent<ImageTargetController>();
        c.targetName = name;
        c.tracker = Ref<ImageTracker>(tracker);
        c.TargetFound.Add([this, name] { heard.events.push_back("found " + name); });
        c.TargetLost.Add([this, name] { heard.events.push_back("lost " + name); });
        c.TargetLoad.Add([this](ImageTarget t, bool ok) {
            heard.events.push_back("load " + t.name + " " + std::to_string(t.runtimeId) + (ok ? " ok" : " fail"));
        });
        c.TargetUnload.Add([this](ImageTarget t, bool ok) {
            heard.events.push_back("unload " + t.name + " " + std::to_string(t.runtimeId) + (ok ? " ok" : " fail"));
        });
        g.SetActive(active);
        return c;
    }
    Heard heard;
};

TEST_F(Tracking, TheTrackerLoadsItsTargetsOnItsFirstFrameInRegistrationOrder) {
    Engine::Instance().BeginBuild();  // as a scene builds: everything is wired before anything wakes
    ImageTargetController& a = MakeTarget("a", nullptr);
    ImageTracker& tracker = GameObject::Create("Tracker").AddComponent<ImageTracker>();
    // The target was made before its tracker existed; linking it is still in time, as nothing
    // wakes until the build ends.
    a.tracker = Ref<ImageTracker>(tracker);
    MakeTarget("b", &tracker, false);  // inactive: never registered
    ImageTargetController& c = MakeTarget("c", &tracker);
    MakeTarget("untracked", nullptr);
    Engine::Instance().EndBuild();
    EXPECT_TRUE(heard.events.empty());

    Frames(1);
    // Ids go only to targets that register, so "c" gets 2 although "b" was made before it, and
    // "untracked" reports nothing.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"load a 1 ok", "load c 2 ok"}));
    EXPECT_TRUE(a.loaded() && c.loaded());

    heard.events.clear();
    ImageTargetController& late = MakeTarget("late", &tracker);  // created while the tracker runs
    // No frame is run here: the load is reported before MakeTarget returns.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"load late 3 ok"}));
    EXPECT_EQ(late.Target().runtimeId, 3);
}

TEST_F(Tracking, ReportsCarryTheTargetAndFailuresChangeNothing) {
    ImageTracker& tracker = GameObject::Create("Tracker").AddComponent<ImageTracker>();
    ImageTargetController& t = MakeTarget("t", &tracker);
    Frames(1);
    t.ReportFound();
    EXPECT_TRUE(t.tracked());
    // A failed unload is reported but leaves the target both loaded and tracked.
    t.ReportUnload(false);
    EXPECT_TRUE(t.loaded() && t.tracked());
    t.ReportUnload(true);
    // A successful unload also ends tracking, and does so without a "lost" event, as the full list
    // below shows.
    EXPECT_FALSE(t.loaded() || t.tracked());
    t.ReportLoad(false);
    EXPECT_FALSE(t.loaded());
    t.ReportLoad(true);
    // Reported although nothing was found since the reload; the event is still sent. The reload
    // itself kept id 1.
    t.ReportLost();
    EXPECT_EQ(heard.events, (std::vector<std::string>{"load t 1 ok", "found t", "unload t 1 fail", "unload t 1 ok",
                                                      "load t 1 fail", "load t 1 ok", "lost t"}));
}

// "Plain" has no controller, for the command that must fail on it. The object is "Printed" and its
// target "printed"; the commands go by the object's name.
void BuildTargetFixture() {
    ImageTracker& tracker = GameObject::Create("Tracker").AddComponent<ImageTracker>();
    GameObject& g = GameObject::Create("Printed");
    ImageTargetController& c = g.AddComponent<ImageTargetController>();
    c.targetName = "printed";
    c.tracker = Ref<ImageTracker>(tracker);
    GameObject::Create("Plain");
}
const bool registeredTarget = SceneManager::RegisterExtra("FixtureTarget", BuildTargetFixture);

TEST_F(Tracking, TheTargetCommandDrivesTheNamedController) {
    // The one frame at the start is needed, as the tracker loads its targets on its first frame.
    // The failed load comes while the target is unloaded, so it must leave it so.
    auto r = testing::RunScenario(
        "scene FixtureTarget\nframes 1\n"
        "expect Printed.ImageTargetController.loaded true\n"
        "target found Printed\nexpect Printed.ImageTargetController.tracked true\n"
        "target lost Printed\nexpect Printed.ImageTargetController.tracked false\n"
        "target unloaded Printed ok\nexpect Printed.ImageTargetController.loaded false\n"
        "target loaded Printed fail\nexpect Printed.ImageTargetController.loaded false\n"
        "target loaded Printed ok\nexpect Printed.ImageTargetController.loaded true\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// A command line and the reason expected for refusing it.
struct BadTarget {
    const char* line;
    const char* why;
};
class BadTargetCommand : public ::testing::TestWithParam<BadTarget> {};

TEST_P(BadTargetCommand, IsRefusedBeforeAnyFrameSayingWhy) {
    auto r = testing::RunScenario(std::string("scene FixtureTarget\n") + GetParam().line + "\n");
    EXPECT_EQ(r.status, 2);
    // The command is the script's second line, after the scene, hence the 2 in the message.
    EXPECT_THAT(r.err, HasSubstr(std::string("test.scenario:2: ") + GetParam().why));
    EXPECT_EQ(r.out.find("scene: FixtureTarget"), std::string::npos);  // refused before anything ran
}

// The cases go through the command word by word: no verb, an unknown verb, a missing name, a word
// too many, a missing result and a result that is neither ok nor fail. Each test takes its name
// from its command line.
INSTANTIATE_TEST_SUITE_P(Cases, BadTargetCommand,
                         ::testing::Values(BadTarget{"target", "target needs found, lost, loaded or unloaded"},
                                           BadTarget{"target seen Printed", "\"seen\" is not found, lost, loaded or unloaded"},
                                           BadTarget{"target found", "target found takes one object name"},
                                           BadTarget{"target lost Printed now", "target lost takes one object name"},
                                           BadTarget{"target loaded Printed", "target loaded takes an object name and ok or fail"},
                                           BadTarget{"target unloaded Printed yes", "\"yes\" is neither ok nor fail"}),
                         [](const auto& info) { return testing::CaseName(info.param.line); });

TEST_F(Tracking, ATargetCommandOnAnObjectWithoutAControllerFailsWhereItIs) {
    // An object without a controller and a name that no object has must give the same message.
    for (const char* name : {"Plain", "Nowhere"}) {
        auto r = testing::RunScenario(std::string("scene FixtureTarget\nframes 1\ntarget found ") + name + "\n");
        EXPECT_EQ(r.status, 2);
        // These commands are well formed, so the error names the line of the command itself, the
        // third, after the scene and the frame.
        EXPECT_THAT(r.err, HasSubstr(std::string("test.scenario:3: no image-target controller on an object named ") + name));
    }
}

}  // namespace
}  // namespace retablo
