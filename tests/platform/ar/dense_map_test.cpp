// The dense-map builder: blocks meshed as the camera sees them, solid for physics, drawn
// under the render-mesh flag in the mesh colour.
#include "platform/ar/DenseSpatialMap.h"
#include "platform/ar/Session.h"
#include "platform/ar/World.h"
#include "platform/physics/Physics.h"
#include "platform/render/Mesh.h"
#include "tests/Fixture.h"

#include <cmath>
#include <set>
#include <string>

namespace retablo {
namespace {

// Builds an empty scene with a single dense-map builder in it, steps the engine frame by frame,
// and reads back the blocks by count, name and component. Tests that need another world, pose or
// session change the shared World and ARSimulation state before stepping the frames that should
// see it.
class DenseMapTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::Instance().LoadSceneNow("");
        dense = &GameObject::Create("Dense").AddComponent<DenseSpatialMapBuilder>();
    }
    // A set drops repeated names, so its size falls below MeshBlockCount() as soon as a block is
    // made twice.
    std::set<std::string> Names() const {
        std::set<std::string> out;
        for (auto& b : dense->MeshBlocks()) out.insert(b->name());
        return out;
    }
    DenseSpatialMapBuilder* dense = nullptr;
};

TEST_F(DenseMapTest, MeshesOnlyTheBlocksTheCameraHasSeenAFewAFrame) {
    for (int i = 0; i < 200; ++i) {
        // The count is taken again before every frame, because a total over many frames would hide
        // a burst in one of them.
        const int before = dense->MeshBlockCount();
        Frames(1);
        ASSERT_LE(dense->MeshBlockCount() - before, DenseSpatialMapBuilder::kBlocksPerFrame) << "frame " << i;
    }
    const int ahead = dense->MeshBlockCount();
    const std::set<std::string> seen = Names();
    // Ahead: the table and the far wall; behind the phone: nothing yet.
    EXPECT_TRUE(seen.count("MeshBlock 0 0 1"));
    // A block is named after its lowest corner: 0 1 3 covers x 0 to 1, y 1 to 2 and z from 3 on.
    EXPECT_TRUE(seen.count("MeshBlock 0 1 3"));
    EXPECT_FALSE(seen.count("MeshBlock 0 0 -3"));
    Frames(10);
    EXPECT_EQ(dense->MeshBlockCount(), ahead) << "nothing new in view, nothing new meshed";

    // The device turns half round on the spot. Blocks from the first view are kept, so the total
    // must rise above the earlier count.
    World::Current().SetDevicePose({0, 1.5f, 0}, 180, 30, 0);
    Frames(200);
    EXPECT_GT(dense->MeshBlockCount(), ahead);
    EXPECT_TRUE(Names().count("MeshBlock 0 0 -3"));
    EXPECT_EQ(Names().size(), static_cast<size_t>(dense->MeshBlockCount())) << "no block made twice";
}

// Surfaces that change are laid out anew: the points of cells already seen are not looked
// at again, and a box put in view later is meshed once, with nothing made twice.
TEST_F(DenseMapTest, ASurfaceAddedInViewIsMeshedOnceAndSeenCellsStayMade) {
    Frames(200);
    const int before = dense->MeshBlockCount();
    ASSERT_GT(before, 0);
    ASSERT_FALSE(Names().count("MeshBlock 0 1 1"));
    World::Current().surfaces.push_back({"Box", {0.2f, 1.2f, 1.4f}, {0.5f, 1.4f, 1.7f}});
    Frames(200);
    EXPECT_TRUE(Names().count("MeshBlock 0 1 1"));
    EXPECT_EQ(Names().size(), static_cast<size_t>(dense->MeshBlockCount())) << "no block made twice";
    const int after = dense->MeshBlockCount();
    World::Current().surfaces.pop_back();
    Frames(50);
    EXPECT_EQ(dense->MeshBlockCount(), after) << "made blocks stay as made";
}

TEST_F(DenseMapTest, UnderASessionItMeshesOnlyWhileMotionIsTracked) {
    ARSimulation::Current().trackingStatus = MotionTrackingStatus::Limited;
    GameObject& s = GameObject::Create("ARSession");
    s.AddComponent<ARSession>();
    GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
    ARSimulation::Current().deviceType.reset();  // no device: not tracking
    GameObject::Destroy(&dense->gameObject());
    dense = &GameObject::Create("Dense", &s).AddComponent<DenseSpatialMapBuilder>();
    Frames(5);
    EXPECT_EQ(dense->MeshBlockCount(), 0);
    ARSimulation::Current().deviceType = MotionTrackerDeviceType::Builtin;
    Frames(3);  // seen in the second, made in the third
    EXPECT_GT(dense->MeshBlockCount(), 0) << "limited tracking meshes too";
}

TEST_F(DenseMapTest, AnEmptyWorldMeshesNothing) {
    // Cleared before the first frame, while the builder has not yet meshed anything of the
    // fixture's world.
    World::Current().Clear();
    Frames(5);
    EXPECT_EQ(dense->MeshBlockCount(), 0);
}

// World files are refused beyond the world's bounds; a world made in code is meshed within
// them all the same, with no coordinate taken out of int's range.
TEST_F(DenseMapTest, AWorldFarBeyondItsBoundsIsMeshedWithinThem) {
    World& w = World::Current();
    w.Clear();
    // Converting a float such as 1e30 to int is undefined, as int ends near 2.1e9, so the box has
    // to be cut to the bounds before block indices are computed.
    w.surfaces.push_back({"Vast", {-1e30f, -1, -1e30f}, {1e30f, 0, 1e30f}});
    // This box lies wholly outside the bounds. Its far corner is close to the largest float, about
    // 3.4e38, so even adding two such coordinates gives infinity.
    w.surfaces.push_back({"Far", {1e30f, 1e30f, 1e30f}, {3e38f, 3e38f, 3e38f}});
    w.SetDevicePose({0, 1.5f, 0}, 0, 60, 0);
    Frames(3);
    EXPECT_LE(dense->MeshBlockCount(), 3 * DenseSpatialMapBuilder::kBlocksPerFrame);
    for (auto& b : dense->MeshBlocks()) EXPECT_TRUE(std::isfinite(b->transform().position().x)) << b->name();
}

TEST_F(DenseMapTest, MeshedBlocksStopRaysAndHoldOnlyTheSurfacesOwnFaces) {
    // The ray runs at x 0.5 and y 1.5, through the middle of the face of block 0 1 3, away from
    // the block edges.
    const Ray ahead{{0.5f, 1.5f, 0}, {0, 0, 1}};
    RaycastHit hit;
    Frames(1);
    ASSERT_FALSE(Physics::Raycast(ahead, hit)) << "the nearest blocks come first: the table's, not the wall's";
    Frames(200);
    ASSERT_TRUE(Physics::Raycast(ahead, hit));
    EXPECT_NEAR(hit.point.z, 3, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-4f);

    // A wall block: the wall's inner and outer faces cut to the cube, not the cube's cuts
    // through the wall, in the block's own space.
    GameObject* block = nullptr;
    for (auto& b : dense->MeshBlocks())
        if (b->name() == "MeshBlock 0 1 3") block = b.get();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->transform().position(), glm::vec3(0, 1, 3));
    const Mesh* mesh = block->GetComponent<MeshFilter>()->mesh();
    // Twelve indices are four triangles, two for each of two faces. A closed box would have six
    // faces and 36 indices.
    ASSERT_EQ(mesh->triangles.size(), 12u);
    // Triangles 0 and 1 form the inner face, looking back at the phone; triangle 2 starts the
    // outer one.
    EXPECT_NEAR(mesh->TriangleNormal(0).z, -1, 1e-5f);
    EXPECT_NEAR(mesh->TriangleNormal(1).z, -1, 1e-5f);
    EXPECT_NEAR(mesh->TriangleNormal(2).z, 1, 1e-5f);
    EXPECT_EQ(mesh->bounds().min(), glm::vec3(0, 0, 0));
    // In block space the wall runs from z 0 to 0.1, which is 3 to 3.1 in the world.
    EXPECT_NEAR(mesh->bounds().max().z, 0.1f, 1e-5f);
    EXPECT_EQ(glm::vec2(mesh->bounds().max()), glm::vec2(1, 1));
}

TEST_F(DenseMapTest, TheRenderFlagAndColourReachOldAndNewBlocks) {
    // Blocks made before the change must take the new settings, and blocks made in the later three
    // frames must start with them.
    Frames(3);
    dense->SetRenderMesh(false);
    dense->SetMeshColor({1, 0, 0, 0.25f});
    Frames(3);
    ASSERT_GT(dense->MeshBlockCount(), 3);
    for (auto& b : dense->MeshBlocks()) {
        auto* renderer = b->GetComponent<MeshRenderer>();
        EXPECT_FALSE(renderer->isActiveAndEnabled()) << b->name();
        EXPECT_EQ(renderer->color(), (Color{1, 0, 0, 0.25f})) << b->name();
    }
    // No frame runs between this call and the check, so the flag has to reach the existing
    // renderers at once.
    dense->SetRenderMesh(true);
    for (auto& b : dense->MeshBlocks()) EXPECT_TRUE(b->GetComponent<MeshRenderer>()->isActiveAndEnabled());
}

}  // namespace
}  // namespace retablo
