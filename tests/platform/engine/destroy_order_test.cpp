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

// Destroys what it made when it is destroyed, as owners of clones do.
struct Maker : Behaviour {
    Ref<GameObject> made;
    Ref<GameObject> kept;
    void OnDestroy() override {
        if (made) GameObject::Destroy(made.get());
        if (kept) GameObject::Destroy(kept.get());
    }
};

const bool kMakerScene = SceneManager::RegisterExtra("FixtureDestroyOrderMaker", [] {
    Maker& maker = GameObject::Create("Maker").AddComponent<Maker>();
    maker.made = Ref<GameObject>(GameObject::Create("Made"));
});

TEST_F(DestroyOrder, WhatAScenesBehavioursDestroyAsTheSceneGoesIsDroppedAndWhatOutlivesItStillGoes) {
    ASSERT_TRUE(kMakerScene);
    ASSERT_TRUE(Engine::Instance().LoadSceneNow("FixtureDestroyOrderMaker"));
    GameObject& outside = GameObject::Create("Outside");
    GameObject::DontDestroyOnLoad(outside);
    Ref<GameObject> kept(outside);
    GameObject::Find("Maker")->GetComponent<Maker>()->kept = kept;
    Frames(1);
    // The objects the maker destroys were queued while the scene went; the frame after
    // must not touch the freed ones, and still destroys the kept one.
    ASSERT_TRUE(Engine::Instance().LoadSceneNow("FixtureDestroyOrderMaker"));
    Frames(1);
    EXPECT_FALSE(kept);
    EXPECT_NE(GameObject::Find("Made"), nullptr);
}

}  // namespace
}  // namespace retablo
