// The simulated world in the picture of a camera that shows the camera image.
#include "platform/ar/AR.h"
#include "platform/ar/WorldPicture.h"
#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "tests/Fixture.h"

namespace retablo::testing {
namespace {

// Builds a scene where a picture of the simulated world can be checked pixel by pixel: a camera
// object at the origin with a child holding the CameraImageRenderer, and a world holding one blue
// wall. A test sets the device pose, adds points or objects, then calls At, which renders again
// and reads one pixel back.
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
    // Each call renders afresh, so it sees every change made since the last one. The texture has
    // the screen's 90 by 160 size, so (45, 80) is the middle of the view.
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
    // One byte step is 1/255, about 0.0039, so 0.003 forgives rounding but not the next step.
    // Alpha is not compared.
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
    // WorldToScreenPoint projects from the camera object's own transform, so the object has to
    // stand where the device does for the result to name the right pixel.
    camera->gameObject().transform().SetPosition({0, 1.5f, 0});
    const glm::vec3 behind = camera->WorldToScreenPoint({0.5f, 1.5f, 3.5f});
    EXPECT_FALSE(Near(At(static_cast<int>(behind.x), static_cast<int>(behind.y)), kFeaturePointColor));
    // The same pixel shows the point once the wall is gone, which proves that the wall had hidden
    // it and that the projection was right.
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

// A target found by a scenario line: its object and everything below it stay where the scene
// put them, but the phone's picture shows them where the phone sees the target.
class ScriptedSighting : public WorldPicture {
protected:
    void SetUp() override {
        WorldPicture::SetUp();
        World::Current().SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    }
    // A target of printed size 0.2 x 0.1 m at the origin, out of the phone's view, with a red
    // card lying on its picture's middle.
    ImageTargetController& Target(const std::string& name, glm::vec3 at = {0, 0, 0}) {
        GameObject& g = GameObject::Create(name);
        g.transform().SetPosition(at);
        ImageTargetController& c = g.AddComponent<ImageTargetController>();
        c.targetName = name;
        c.size = {0.2f, 0.1f};
        GameObject& card = GameObject::Create("Card", &g);
        card.transform().SetLocalScale({0.05f, 0.001f, 0.05f});
        card.AddComponent<MeshRenderer>().sharedMaterial =
            Ref<Material>(Resources::Make<Material>("Red", Color{1, 0, 0, 1}, Shader::Unlit));
        return c;
    }
};

TEST_F(ScriptedSighting, ShowsTheTargetAndWhatLiesOnItInViewUntilLostAndMovesNothing) {
    ImageTargetController& c = Target("card");
    GameObject& card = c.gameObject().transform().GetChild(0).gameObject();
    const Color wall = At(45, 80);
    c.ReportFound();
    EXPECT_EQ(At(45, 80), (Color{1, 0, 0, 1}));
    // The printed picture (plain paper: there is no picture of that name) around the card.
    const Color paper = At(45, 70);
    EXPECT_GT(paper.r, 0.5f);
    EXPECT_NEAR(paper.r, paper.b, 0.01f);
    // Nothing a scenario reads has moved.
    EXPECT_EQ(c.gameObject().transform().position(), glm::vec3(0, 0, 0));
    EXPECT_EQ(card.transform().position(), glm::vec3(0, 0, 0));
    // A camera that does not show the phone's view draws the target where it stands.
    image->SetEnabled(false);
    camera->gameObject().transform().SetPosition({0, 1, -1});
    camera->gameObject().transform().SetEulerAngles({45, 0, 0});  // looking down at the origin
    const glm::vec3 there = camera->WorldToScreenPoint({0, 0, 0});
    EXPECT_EQ(At(static_cast<int>(there.x), static_cast<int>(there.y)), (Color{1, 0, 0, 1}));
    image->SetEnabled(true);
    c.ReportLost();
    EXPECT_EQ(At(45, 80), wall);
}

struct PlaceCase {
    std::string name;
    glm::vec3 at;           // the target object's place in the scene
    glm::vec3 turned;       // its Euler angles
    bool printedByTheWorld; // the world file prints a picture of its name
    glm::vec3 seenAt;       // where the phone sees it
    bool showsPicture;
};

class ScriptedPlace : public ScriptedSighting, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ScriptedPlace, IsWhereThePhoneSeesThePicture) {
    const PlaceCase& p = GetParam();
    if (p.printedByTheWorld)
        World::Current().targets.push_back({"card", {0.5f, 1.2f, 2}, glm::angleAxis(glm::radians(-90.f), glm::vec3(1, 0, 0)), {0.2f, 0.1f}});
    ImageTargetController& c = Target("card", p.at);
    c.gameObject().transform().SetEulerAngles(p.turned);
    c.ReportFound();
    const auto& s = c.scriptedSighting();
    ASSERT_TRUE(s.seen);
    EXPECT_NEAR(s.position.x, p.seenAt.x, 1e-3f);
    EXPECT_NEAR(s.position.y, p.seenAt.y, 1e-3f);
    EXPECT_NEAR(s.position.z, p.seenAt.z, 1e-3f);
    EXPECT_EQ(s.showsPicture, p.showsPicture);
    // The picture faces the phone, whichever the place.
    EXPECT_LT(glm::dot(s.rotation * glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)), -0.5f);
}

// In front: 0.2 m wide in 60 % of a view 90/160 of 60 degrees across is 0.513 m away.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptedPlace, ::testing::Values(
    PlaceCase{"AtTheWorldsPictureOfItsName", {0, 0, 0}, {0, 0, 0}, true, {0.5f, 1.2f, 2}, false},
    PlaceCase{"WhereTheSceneHasItWhenSeenThere", {0.1f, 1.4f, 1}, {-90, 0, 0}, false, {0.1f, 1.4f, 1}, true},
    PlaceCase{"InFrontWhenOutOfView", {0, 0, 0}, {-90, 0, 0}, false, {0, 1.5f, 0.513f}, true},
    PlaceCase{"InFrontWhenItsPictureFacesAway", {0.1f, 1.4f, 1}, {90, 0, 0}, false, {0, 1.5f, 0.513f}, true},
    PlaceCase{"InFrontWhenEdgeOn", {0.1f, 1.5f, 1}, {0, 0, 0}, false, {0, 1.5f, 0.513f}, true},
    PlaceCase{"InFrontWhenBehindASurface", {0, 1.5f, 3.5f}, {-90, 0, 0}, false, {0, 1.5f, 0.513f}, true}),
    [](const auto& info) { return info.param.name; });

// Targets placed in front of the phone stand side by side, the middle first, then right
// and left; a lost one's place is the next one's.
TEST_F(ScriptedSighting, TargetsInFrontStandSideBySide) {
    ImageTargetController& a = Target("a");
    ImageTargetController& b = Target("b");
    ImageTargetController& c = Target("c");
    a.ReportFound();
    b.ReportFound();
    c.ReportFound();
    EXPECT_NEAR(a.scriptedSighting().position.x, 0, 1e-4f);
    EXPECT_NEAR(b.scriptedSighting().position.x, 0.22f, 1e-4f);
    EXPECT_NEAR(c.scriptedSighting().position.x, -0.22f, 1e-4f);
    a.ReportLost();
    EXPECT_FALSE(a.scriptedSighting().seen);
    a.ReportFound();
    EXPECT_NEAR(a.scriptedSighting().position.x, 0, 1e-4f);
    // Found again while found, it keeps no second place.
    b.ReportFound();
    EXPECT_NEAR(b.scriptedSighting().position.x, 0.22f, 1e-4f);
    EXPECT_EQ(ImageTargetController::ScriptedFinds().size(), 3u);
}

}  // namespace
}  // namespace retablo::testing
