// Destruction in every order the app can ask for it: whatever is destroyed twice, or goes
// with its parent, its object or its scene first, goes once, and nothing reads it after.
#include "platform/engine/Engine.h"
#include "tests/Fixture.h"

#include <functional>

namespace retablo {
namespace {

// One list shared by all probes of the program. It outlives each test, so a test that compares the
// whole of it depends on SetUp having emptied it.
std::vector<std::string>& Gone() {
    static std::vector<std::string> gone;
    return gone;
}

// Notes its OnDestroy and runs what the test gives it there.
class Probe : public Behaviour {
public:
    std::string tag;
    std::function<void(Probe&)> whenDestroyed;

protected:
    void OnDestroy() override {
        // The tag goes in before the callback runs, so whatever the callback causes to be noted
        // comes after it in the list.
        Gone().push_back(tag);
        // The callback is moved out of the member before it is called, so it runs at most once,
        // and the callable stays alive in f even if the callback brings about the end of this
        // probe.
        if (auto f = std::exchange(whenDestroyed, nullptr)) f(*this);
    }
};

Probe& AddProbe(GameObject& g, std::string tag) {
    Probe& p = g.AddComponent<Probe>();
    p.tag = std::move(tag);
    return p;
}

// Parent (with its probe) and Child (with its own) under it, plus Other, a root.
void BuildFamily() {
    GameObject& parent = GameObject::Create("Parent");
    AddProbe(parent, "parent");
    AddProbe(GameObject::Create("Child", &parent), "child");
    AddProbe(GameObject::Create("Other"), "other");
}
constexpr const char* kFamily = "FixtureDestructionFamily";
// Initialised for its side effect: the scene is registered during static initialisation, before
// any test asks to load it.
const bool kRegistered = SceneManager::RegisterExtra(kFamily, BuildFamily);

// Starts each test from a freshly loaded family and an empty list. The pointers it keeps are raw
// and do not follow the objects' lives, so tests take a Ref before destroying what they check
// afterwards.
class Destruction : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(Engine::Instance().LoadSceneNow(kFamily));
        // Cleared after the load, not before, so that entries from an earlier test and anything
        // noted during the load itself are both dropped.
        Gone().clear();
        parent = FindByPath("Parent");
        child = FindByPath("Parent/Child");
        other = FindByPath("Other");
        parentProbe = parent->GetComponent<Probe>();
        childProbe = child->GetComponent<Probe>();
    }
    GameObject *parent = nullptr, *child = nullptr, *other = nullptr;
    Probe *parentProbe = nullptr, *childProbe = nullptr;
};

// ---- Orders of destruction within one frame ----

struct Order {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; all they work on comes
    // through the arguments.
    void (*ask)(Destruction&, GameObject* parent, GameObject* child, Probe* childProbe);
    std::vector<std::string> gone;  // OnDestroy, in order
    bool parentStays;
};

class DestructionOrder : public Destruction, public ::testing::WithParamInterface<Order> {};

TEST_P(DestructionOrder, EachGoesOnceAndReadsAsAbsent) {
    // Taken before anything is asked, since the fixture's raw pointers may dangle once the frame
    // has run.
    Ref<GameObject> p(parent), c(child);
    Ref<Probe> cp(childProbe);
    GetParam().ask(*this, parent, child, childProbe);
    Frames(1);
    EXPECT_EQ(Gone(), GetParam().gone);
    // Holds for each row: every order asks for the child's probe, its object or the parent above
    // them.
    EXPECT_FALSE(cp);
    EXPECT_EQ(static_cast<bool>(p), GetParam().parentStays);
    Frames(1);  // and nothing more goes later
    EXPECT_EQ(Gone(), GetParam().gone);
    EXPECT_NE(FindByPath("Other"), nullptr);
}

// The expected order does not follow the order of asking: ParentThenChild and ChildThenParent both
// give child, then parent. The parent stays only in the two rows that ask for nothing above the
// child.
const Order kOrders[] = {
    {"ParentThenChild",
     [](Destruction&, GameObject* p, GameObject* c, Probe*) {
         GameObject::Destroy(p);
         GameObject::Destroy(c);
     },
     {"child", "parent"}, false},
    {"ChildThenParent",
     [](Destruction&, GameObject* p, GameObject* c, Probe*) {
         GameObject::Destroy(c);
         GameObject::Destroy(p);
     },
     {"child", "parent"}, false},
    {"ObjectThenItsComponent",
     [](Destruction&, GameObject*, GameObject* c, Probe* cp) {
         GameObject::Destroy(c);
         GameObject::Destroy(cp);
     },
     {"child"}, true},
    {"ComponentThenItsObject",
     [](Destruction&, GameObject*, GameObject* c, Probe* cp) {
         GameObject::Destroy(cp);
         GameObject::Destroy(c);
     },
     {"child"}, true},
    {"ParentThenComponentOfItsChild",
     [](Destruction&, GameObject* p, GameObject*, Probe* cp) {
         GameObject::Destroy(p);
         GameObject::Destroy(cp);
     },
     {"child", "parent"}, false},
    {"EverythingTwice",
     [](Destruction&, GameObject* p, GameObject* c, Probe* cp) {
         // Six requests in one frame, innermost first, must still leave just two entries.
         for (int i = 0; i < 2; ++i) {
             GameObject::Destroy(cp);
             GameObject::Destroy(c);
             GameObject::Destroy(p);
         }
     },
     {"child", "parent"}, false},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Orders, DestructionOrder, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Destruction, AnObjectDestroyedThenItsSceneUnloadedGoesOnceWithTheScene) {
    Ref<GameObject> c(child), o(other);
    GameObject::Destroy(child);
    // Only the probe is asked for here, not its object; both go with the scene before a frame has
    // ended.
    GameObject::Destroy(parentProbe);
    ASSERT_TRUE(Engine::Instance().LoadSceneNow(kFamily));  // between frames, as `scene` does
    EXPECT_EQ(Gone(), (std::vector<std::string>{"child", "parent", "other"}));
    EXPECT_FALSE(c);
    EXPECT_FALSE(o);
    Gone().clear();
    // A frame run after the load shows that requests made before it neither fire again nor reach
    // the new family, which has the same names.
    Frames(1);
    EXPECT_TRUE(Gone().empty());
    EXPECT_NE(FindByPath("Parent/Child"), nullptr);  // the new load's own
}

TEST_F(Destruction, AnObjectDestroyedThenALoadAskedInTheSameFrame) {
    struct Asker : Behaviour {
        Ref<GameObject> doomed;
        void Update() override {
            GameObject::Destroy(doomed.get());
            SceneManager::LoadScene(kFamily);
        }
    };
    // The asker sits on Other, which goes with the load, so the scene is not asked for over and
    // over.
    other->AddComponent<Asker>().doomed = Ref<GameObject>(child);
    Frames(1);  // the destruction at the end of this frame, the load at the start of the next
    EXPECT_EQ(Gone(), (std::vector<std::string>{"child"}));
    Frames(1);
    EXPECT_EQ(Gone(), (std::vector<std::string>{"child", "parent", "other"}));
}

// ---- What OnDestroy may do, whatever destroys it ----

enum class Trigger { EndOfFrame, SceneLoad, Reset };

struct Hazard {
    const char* name;
    void (*whenDestroyed)(Probe& self);
    bool makesOutsideTheChild;  // what it makes outlives the child's own destruction
};

// Counts the late probes made, to be compared with the "late" entries in Gone(). It is static, so
// each case sets it back to zero.
int& LateMade() {
    static int made = 0;
    return made;
}
void AddLate(GameObject& g) {
    AddProbe(g, "late");
    ++LateMade();
}

// The first two rows make an object that does not hang from the child, so it can outlive it; the
// third adds to the dying object itself. The last two make nothing, so their count of late probes
// stays 0.
const Hazard kHazards[] = {
    {"CreatesARoot", [](Probe&) { AddLate(GameObject::Create("Late")); }, true},
    {"CreatesASiblingOfItsObject", [](Probe& self) { AddLate(GameObject::Create("Late", self.gameObject().parent())); },
     true},
    {"AddsAComponentToItsObject", [](Probe& self) { AddLate(self.gameObject()); }, false},
    {"DestroysItsParentAndAComponentOfAnother",
     [](Probe& self) {
         // Asks for an ancestor of the object now going, and for a component elsewhere, from
         // inside the destruction.
         GameObject::Destroy(self.gameObject().parent());
         GameObject::Destroy(FindByPath("Other")->GetComponent<Probe>());
     },
     false},
    {"DestroysItselfAgain",
     [](Probe& self) {
         GameObject::Destroy(&self);
         GameObject::Destroy(&self.gameObject());
     },
     false},
};

class DestroyingInOnDestroy : public Destruction,
                              public ::testing::WithParamInterface<std::tuple<Hazard, Trigger>> {};

// Only the child's probe gets the hazard. The trigger decides how much goes with it: the child
// alone at the end of a frame, or the whole scene by a load or a reset.
TEST_P(DestroyingInOnDestroy, IsSafeAndLeavesNothingOfWhatWent) {
    const auto& [hazard, trigger] = GetParam();
    childProbe->whenDestroyed = hazard.whenDestroyed;
    LateMade() = 0;
    Ref<GameObject> c(child);
    switch (trigger) {
        case Trigger::EndOfFrame:
            GameObject::Destroy(child);
            Frames(1);
            break;
        case Trigger::SceneLoad: Engine::Instance().LoadSceneNow(kFamily); break;
        case Trigger::Reset: Engine::Reset(); break;
    }
    // One more frame handles whatever OnDestroy asked for, so a second destruction of the child
    // would show in the count below.
    Frames(1);
    EXPECT_FALSE(c);
    EXPECT_EQ(std::count(Gone().begin(), Gone().end(), "child"), 1);
    // What OnDestroy made goes, with OnDestroy of its own, with what it was made in: the
    // dying object, or the scene being unloaded.
    const long lateGone = std::count(Gone().begin(), Gone().end(), "late");
    // True for 2 of the 15 cases. CreatesARoot at the end of a frame gives 0 late entries and a
    // Late still found; by a scene load, the same object goes too, giving 1 entry for 1 made.
    if (trigger == Trigger::EndOfFrame && hazard.makesOutsideTheChild) {
        EXPECT_EQ(lateGone, 0);
        EXPECT_NE(FindByPath("Late"), nullptr);
    } else {
        EXPECT_EQ(lateGone, LateMade());
        EXPECT_EQ(FindByPath("Late"), nullptr);
    }
    // A reset loads no scene afterwards, so even what OnDestroy made must be gone, whereas a scene
    // load leaves a new family behind.
    if (trigger == Trigger::Reset) {
        EXPECT_TRUE(Engine::Instance().Roots().empty());
        EXPECT_EQ(Engine::Instance().behaviourCount(), 0u);
    }
}

std::string HazardCaseName(const ::testing::TestParamInfo<std::tuple<Hazard, Trigger>>& info) {
    // Indexed by the enumerator's value, so the names must keep the order of Trigger, and a new
    // trigger needs an entry here. CreatesARoot with Reset gives CreatesARootByAReset.
    static constexpr const char* kTriggers[] = {"AtTheEndOfTheFrame", "ByASceneLoad", "ByAReset"};
    return std::string(std::get<0>(info.param).name) + kTriggers[static_cast<int>(std::get<1>(info.param))];
}

// Combine pairs each of the 5 hazards with each of the 3 triggers.
INSTANTIATE_TEST_SUITE_P(Cases, DestroyingInOnDestroy,
                         ::testing::Combine(::testing::ValuesIn(kHazards),
                                            ::testing::Values(Trigger::EndOfFrame, Trigger::SceneLoad, Trigger::Reset)),
                         HazardCaseName);

}  // namespace
}  // namespace retablo
