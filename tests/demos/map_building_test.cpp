// The map-building demos' one-finger move: nothing without a localized map or a hit.
#include "demos/MapBuilding_Sparse/MapBuilding_SparseSample.h"
#include "platform/ar/World.h"
#include "platform/engine/Input.h"
#include "tests/Fixture.h"

namespace MapBuilding_Sparse {
namespace {

using namespace retablo;

// Checks the one-finger move against a world that holds a single map point, so a touch either hits
// that point or hits nothing. Move plays a whole drag, after which the cube's position and the
// sample's onSparse flag tell whether the hit test placed the cube.
class MapBuilding : public retablo::testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The world is emptied and given its point before the scene loads, so that the session
        // never sees other points.
        World::Current().Clear();
        World::Current().points.push_back({0, 1.5f, 2.5f});  // the one point, under the screen's centre
        ASSERT_TRUE(Engine::Instance().LoadSceneNow("MapBuilding_Sparse"));
        sample = GameObject::Find("MapBuilding_SparseSample")->GetComponent<MapBuilding_SparseSample>();
        cube = GameObject::Find("Cube");
        start = cube->transform().position();
        Frames(2);
    }
    // Starts ten pixels off and then moves to the position under test, because a press alone would
    // not be a move. Each phase has its own frame; the last ends the touch, so that a second call
    // starts afresh.
    void Move(glm::vec2 to) {
        Input::SetTouch(0, TouchPhase::Began, to - glm::vec2(0, 10));
        Frames(1);
        Input::SetTouch(0, TouchPhase::Moved, to);
        Frames(1);
        Input::SetTouch(0, TouchPhase::Ended, to);
        Frames(1);
    }
    MapBuilding_SparseSample* sample = nullptr;
    GameObject* cube = nullptr;
    glm::vec3 start{};
};

TEST_F(MapBuilding, AMoveWhoseHitTestFindsNoPointDoesNothing) {
    Move({100, 1500});
    EXPECT_EQ(cube->transform().position(), start);
    EXPECT_FALSE(sample->onSparse);
    // The same drag through the screen's centre does work, which shows that the first one failed
    // for want of a point. The cube lands exactly on the point.
    Move({540, 960});
    EXPECT_EQ(cube->transform().position(), glm::vec3(0, 1.5f, 2.5f));
    EXPECT_TRUE(sample->onSparse);
}

TEST_F(MapBuilding, AMoveWithoutALocalizedMapDoesNothing) {
    // Without its worker the map cannot count as localized, so even the centre drag that works
    // above must leave the cube alone.
    GameObject::Find("SparseMap")->GetComponent<SparseMapController>()->SetMapWorker(nullptr);
    ASSERT_EQ(sample->sparse->LocalizedMap(), nullptr);
    Move({540, 960});
    EXPECT_EQ(cube->transform().position(), start);
    EXPECT_FALSE(sample->onSparse);
    EXPECT_NE(sample->Status->text.find("Sparse Point Cloud Count: -\n"), std::string::npos);
}

}  // namespace
}  // namespace MapBuilding_Sparse
