// Events whose handlers end with the object that added them: destroyed before a raise or
// during one, the owner's handler is never called and nothing reads what it freed.
#include "platform/engine/Event.h"
#include "platform/engine/Registry.h"
#include "tests/Fixture.h"

#include <memory>

namespace retablo {
namespace {

// An owner that is not a scene object, freed at once when let go.
struct Owner : Object {
    std::string displayName() const override { return "owner"; }
    int calls = 0;
};

// A scene behaviour that holds an event other handlers subscribe to.
class Raiser : public Behaviour {
public:
    Event<int> Raised;
};

// A scene behaviour that counts what it hears.
class Listener : public Behaviour {
public:
    std::vector<int> heard;
};

RETABLO_CLASS(Raiser, Behaviour) {}
RETABLO_CLASS(Listener, Behaviour) {}

TEST(OwnedEvents, AHandlerEndsWithItsOwnerAndIsDroppedAtTheNextAdd) {
    Event<int> e;
    auto gone = std::make_unique<Owner>();
    Owner stays;
    int unowned = 0;
    e.Add(*gone, [o = gone.get()](int v) { o->calls += v; });
    e.Add(stays, [o = &stays](int v) { o->calls += v; });
    e.Add([&](int v) { unowned += v; });
    e.Invoke(1);
    EXPECT_EQ(gone->calls, 1);
    gone.reset();
    EXPECT_EQ(e.Count(), 2);
    e.Invoke(2);  // the freed owner's handler would write into freed memory
    EXPECT_EQ(stays.calls, 3);
    EXPECT_EQ(unowned, 3);

    Event<> only;
    auto owner = std::make_unique<Owner>();
    only.Add(*owner, [] { ADD_FAILURE() << "called after its owner went"; });
    EXPECT_TRUE(only.HasSubscribers());
    owner.reset();
    EXPECT_FALSE(only.HasSubscribers());
    only.Invoke();
}

TEST(OwnedEvents, AnOwnerFreedByAnEarlierHandlerOfTheSameRaiseIsNotCalled) {
    Event<> e;
    auto later = std::make_unique<Owner>();
    Owner first;
    std::vector<std::string> calls;
    e.Add(first, [&] {
        calls.push_back("first");
        later.reset();
    });
    e.Add(*later, [&, o = later.get()] {
        calls.push_back("later");
        ++o->calls;
    });
    e.Add([&] { calls.push_back("unowned"); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "unowned"}));
}

TEST(OwnedEvents, TheEventsOwnObjectFreedMidRaiseLetsTheRestRun) {
    auto holder = std::make_unique<Owner>();
    auto event = std::make_unique<Event<>>();
    Owner other;
    int calls = 0;
    event->Add(*holder, [&] {
        event.reset();  // the event goes while it is raised
        holder.reset();
        ++calls;
    });
    event->Add(other, [&] { ++calls; });
    Event<>* raised = event.get();
    raised->Invoke();
    EXPECT_EQ(calls, 2);
}

class OwnedSceneEvents : public testing::EngineTest {};

TEST_F(OwnedSceneEvents, ABehaviourDestroyedInTheSceneHearsNothingMore) {
    Raiser& raiser = GameObject::Create("Raiser").AddComponent<Raiser>();
    GameObject& listenerObject = GameObject::Create("Listener");
    Listener& listener = listenerObject.AddComponent<Listener>();
    raiser.Raised.Add(listener, [l = &listener](int v) { l->heard.push_back(v); });
    Frames(1);
    raiser.Raised.Invoke(1);
    EXPECT_EQ(listener.heard, std::vector<int>{1});
    GameObject::Destroy(&listenerObject);
    raiser.Raised.Invoke(2);  // destruction takes effect at the end of the frame
    EXPECT_EQ(listener.heard, (std::vector<int>{1, 2}));
    Frames(1);
    EXPECT_EQ(raiser.Raised.Count(), 0);
    raiser.Raised.Invoke(3);
}

}  // namespace
}  // namespace retablo
