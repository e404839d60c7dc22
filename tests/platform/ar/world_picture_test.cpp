// The simulated world in the picture of a camera that shows the camera image.
#include "platform/ar/AR.h"
#include "platform/ar/WorldPicture.h"
#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "tests/Fixture.h"

namespace retablo::testing {
namespace {

class WorldPicture : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(90, 160);
        GameObject& g = GameObject::Create("ARCamera");
        camera = &g.AddComponent<Camera>();
        camera->backgroundColor = {0, 0, 0, 1};
        image = &GameObject::Create("PlaneAR", &g).AddComponent<CameraImageRenderer>();
        World& w = World::Current();
        w.Clear();
        w.surfaces.push_back({"Wall", {-2, 0, 3}, {2, 3, 3.1f}, {0, 0, 1, 1}});
    }
    Color At(int x, int y) {
        RenderTexture& t = RenderTexture::GetTemporary(90, 160);
        camera->Render(t);
        return t.GetPixel(x, y);
    }
    Camera* camera;
    CameraImageRenderer* image;
};

// The picture keeps colours to a byte each.
bool Near(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 0.003f && std::abs(a.g - b.g) < 0.003f && std::abs(a.b - b.b) < 0.003f;
}

TEST_F(WorldPicture, ShowsTheWorldFromTheDevicePoseWhileTheCameraImageIsOn) {
    // The camera object stays at the origin; the phone's pose is what counts.
    World::Current().SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    const Color wall = At(45, 80);
    EXPECT_EQ(wall.r, 0);
    EXPECT_GT(wall.b, 0.3f);  // shaded blue
    World::Current().SetDevicePose({0, 1.5f, 0}, 180, 0, 0);
    EXPECT_EQ(At(45, 80), (Color{0, 0, 0, 1}));
    World::Current().SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    image->SetEnabled(false);
    EXPECT_EQ(At(45, 80), (Color{0, 0, 0, 1}));
}

TEST_F(WorldPicture, FeaturePointsShowUnlessASurfaceHidesThem) {
    World& w = World::Current();
    w.SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    w.points = {{0, 1.5f, 3}, {0.5f, 1.5f, 3.5f}};  // on the wall's face, and behind the wall
    EXPECT_TRUE(Near(At(45, 80), kFeaturePointColor));
    camera->gameObject().transform().SetPosition({0, 1.5f, 0});
    const glm::vec3 behind = camera->WorldToScreenPoint({0.5f, 1.5f, 3.5f});
    EXPECT_FALSE(Near(At(static_cast<int>(behind.x), static_cast<int>(behind.y)), kFeaturePointColor));
    w.surfaces.clear();
    EXPECT_TRUE(Near(At(static_cast<int>(behind.x), static_cast<int>(behind.y)), kFeaturePointColor));
}

// A box shows the faces the phone sees: from outside its near side, from inside (the phone
// in a box-shaped room) the walls all round.
TEST_F(WorldPicture, ABoxShowsItsNearSideFromOutsideAndItsWallsFromInside) {
    World& w = World::Current();
    w.surfaces = {{"Far", {-2, 0, 3}, {2, 3, 3.1f}, {0, 0, 1, 1}}, {"Near", {-0.1f, 1.4f, 1}, {0.1f, 1.6f, 1.2f}, {1, 0, 0, 1}}};
    w.SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    const Color nearSide = At(45, 80);
    EXPECT_GT(nearSide.r, 0.3f);
    EXPECT_EQ(nearSide.b, 0);
    w.surfaces = {{"Room", {-1, 0, -1}, {1, 3, 1}, {0, 1, 0, 1}}};
    for (float yaw : {0.f, 90.f, 180.f}) {
        SCOPED_TRACE(yaw);
        w.SetDevicePose({0, 1.5f, 0}, yaw, 0, 0);
        EXPECT_GT(At(45, 80).g, 0.3f);
    }
}

TEST_F(WorldPicture, SceneObjectsStandInTheWorldSeenFromTheSamePose) {
    World::Current().SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    GameObject& box = GameObject::Create("Prop");
    box.transform().SetPosition({0, 1.5f, 1});
    box.transform().SetLocalScale({0.2f, 0.2f, 0.2f});
    box.AddComponent<MeshRenderer>().sharedMaterial =
        Ref<Material>(Resources::Make<Material>("Red", Color{1, 0, 0, 1}, Shader::Unlit));
    EXPECT_EQ(At(45, 80), (Color{1, 0, 0, 1}));
    // Behind the wall it is hidden.
    box.transform().SetPosition({0, 1.5f, 4});
    EXPECT_NE(At(45, 80), (Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace retablo::testing
