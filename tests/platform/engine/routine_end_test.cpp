// Routines end with their behaviour's object: deactivating the object or an ancestor ends
// them mid-wait, disabling the behaviour alone does not, and none starts on an inactive
// object.
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <functional>

namespace retablo {
namespace {

// Counts the frames its routine sees; after `selfDeactivateAt` ticks it deactivates its own
// object and notes that the rest of that step ran.
class Ticker : public Behaviour {
public:
    int ticks = 0;
    int selfDeactivateAt = -1;
    bool ranPastItsOwnDeactivation = false;
    Routine Tick() {
        for (;;) {
            co_await NextFrame{};
            ++ticks;
            if (ticks == selfDeactivateAt) {
                gameObject().SetActive(false);
                ranPastItsOwnDeactivation = true;
            }
        }
    }
};

struct Stop {
    const char* name;
    std::function<void(GameObject& parent, GameObject& child, Ticker& t)> act;
    bool ends;
};

class RoutineEnds : public testing::EngineTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(RoutineEnds, OnlyWithItsObjectsActivity) {
    GameObject& parent = GameObject::Create("Parent");
    GameObject& child = GameObject::Create("Child", &parent);
    Ticker& t = child.AddComponent<Ticker>();
    t.StartRoutine(t.Tick());
    Frames(2);
    ASSERT_EQ(t.ticks, 2);
    GetParam().act(parent, child, t);
    Frames(2);
    // Coming back to life does not bring an ended routine back.
    parent.SetActive(true);
    child.SetActive(true);
    t.SetEnabled(true);
    Frames(2);
    EXPECT_EQ(t.ticks, GetParam().ends ? 2 : 6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoutineEnds,
    ::testing::Values(Stop{"ObjectDeactivated", [](GameObject&, GameObject& c, Ticker&) { c.SetActive(false); }, true},
                      Stop{"AncestorDeactivated", [](GameObject& p, GameObject&, Ticker&) { p.SetActive(false); }, true},
                      Stop{"BehaviourDisabled", [](GameObject&, GameObject&, Ticker& t) { t.SetEnabled(false); }, false},
                      Stop{"DisabledThenDeactivated",
                           [](GameObject&, GameObject& c, Ticker& t) {
                               t.SetEnabled(false);
                               c.SetActive(false);
                           },
                           true}),
    testing::ByName());

class RoutineEnd : public testing::EngineTest {};

TEST_F(RoutineEnd, ARoutineThatDeactivatesItsOwnObjectFinishesThatStepAndEnds) {
    GameObject& g = GameObject::Create("G");
    Ticker& t = g.AddComponent<Ticker>();
    t.selfDeactivateAt = 2;
    t.StartRoutine(t.Tick());
    Frames(3);
    EXPECT_TRUE(t.ranPastItsOwnDeactivation);
    g.SetActive(true);
    Frames(3);
    EXPECT_EQ(t.ticks, 2);
}

TEST_F(RoutineEnd, NoneStartsOnAnInactiveObjectAndAnErrorSaysSo) {
    GameObject& parent = GameObject::Create("Parent");
    GameObject& g = GameObject::Create("Hidden", &parent);
    Ticker& t = g.AddComponent<Ticker>();
    parent.SetActive(false);
    t.StartRoutine(t.Tick());
    parent.SetActive(true);
    Frames(3);
    EXPECT_EQ(t.ticks, 0);
    const auto errors = Events(TimelineKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, Format(kRoutineOnInactiveObject, "Hidden"));
}

}  // namespace
}  // namespace retablo
