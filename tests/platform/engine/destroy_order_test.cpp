// Destroying an object and then something inside it in the same frame: the inner one goes
// with its ancestor, once.
#include "tests/Fixture.h"

namespace retablo {
namespace {

class DestroyOrder : public testing::EngineTest {};

struct Counted : Behaviour {
    static inline int destroyed = 0;
    void OnDestroy() override { ++destroyed; }
};

TEST_F(DestroyOrder, ADescendantDestroyedAfterItsAncestorGoesWithItOnce) {
    GameObject& parent = GameObject::Create("Parent");
    GameObject& child = GameObject::Create("Child", &parent);
    GameObject& grandchild = GameObject::Create("Grandchild", &child);
    Counted& c = grandchild.AddComponent<Counted>();
    Ref<GameObject> p(parent), g(grandchild);
    Counted::destroyed = 0;
    GameObject::Destroy(&parent);
    GameObject::Destroy(&grandchild);
    GameObject::Destroy(&c);
    Frames(1);
    EXPECT_FALSE(p);
    EXPECT_FALSE(g);
    EXPECT_EQ(Counted::destroyed, 1);
}

}  // namespace
}  // namespace retablo
