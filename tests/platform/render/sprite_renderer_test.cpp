// Sprites in the scene (the guide's system labels) as the camera's picture draws them.
#include "platform/engine/Screen.h"
#include "platform/engine/Timeline.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/Png.h"
#include "tests/AssetFolders.h"

#include <functional>

namespace retablo::testing::sprites {
namespace {

// Black is also the background that Build gives the camera, so in a case it means that the sprite
// added nothing there.
constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kYellow{1, 1, 0, 1};

// A 2 x 2 sprite: red and green over blue and nothing.
std::string Quadrants() {
    // Rows run from the top, four bytes a pixel; the last pixel has alpha 0, so whatever lies
    // behind it must show.
    const std::vector<uint8_t> px{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    auto bytes = EncodePng(px, 2, 2, 4);
    return {bytes.begin(), bytes.end()};
}

struct SpriteCase {
    const char* name;
    // Runs after Build and before the only Render, so it may alter the sprite, its renderer or the
    // camera, or add objects to the scene.
    std::function<void(GameObject& sprite, SpriteRenderer&, Camera&)> change;
    // Upper left, upper right, lower left, lower right of the picture.
    Color seen[4];
};

// The expected colours are what is left after blending over the background. With the colour {1, 1,
// 0, 0.5}, red gives 1 * 1 * 0.5 = 0.5 over black, while blue is multiplied by 0 and comes out
// black.
const SpriteCase kCases[] = {
    {"AsItIs", [](GameObject&, SpriteRenderer&, Camera&) {}, {kRed, kGreen, kBlue, kBlack}},
    {"FlippedAcross", [](GameObject&, SpriteRenderer& r, Camera&) { r.flipX = true; }, {kGreen, kRed, kBlack, kBlue}},
    {"FlippedUpsideDown", [](GameObject&, SpriteRenderer& r, Camera&) { r.flipY = true; }, {kBlue, kBlack, kRed, kGreen}},
    {"TimesItsColour", [](GameObject&, SpriteRenderer& r, Camera&) { r.color = {1, 1, 0, 0.5f}; },
     {{0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, kBlack, kBlack}},
    // Seen from behind, a sign reads mirrored.
    {"FromBehind",
     [](GameObject&, SpriteRenderer&, Camera& c) {
         // The eye moves to z = 2 and turns half round, so it still looks at the sprite at z = 1
         // from one metre, but left and right change places.
         c.gameObject().transform().SetPosition({0, 0, 2});
         c.gameObject().transform().SetEulerAngles({0, 180, 0});
     },
     {kGreen, kRed, kBlack, kBlue}},
    {"TurnedWithItsObject", [](GameObject& g, SpriteRenderer&, Camera&) { g.transform().SetEulerAngles({0, 0, 90}); },
     {kGreen, kBlack, kRed, kBlue}},
    // What is behind shows through where the sprite has nothing; the rest hides it.
    {"OverWhatIsBehind",
     [](GameObject&, SpriteRenderer&, Camera&) {
         // The wall has no mesh filter and is drawn as a box. It stands two metres behind the
         // sprite and shows only in the lower right, where the sprite's alpha is 0.
         GameObject& wall = GameObject::Create("Wall");
         wall.transform().SetPosition({0, 0, 3});
         wall.transform().SetLocalScale({5, 5, 0.1f});
         auto& material = Resources::Make<Material>("Yellow", kYellow, Shader::Unlit);
         wall.AddComponent<MeshRenderer>().sharedMaterial = Ref<Material>(material);
     },
     {kRed, kGreen, kBlue, kYellow}},
    {"HiddenObject", [](GameObject& g, SpriteRenderer&, Camera&) { g.SetActive(false); }, {kBlack, kBlack, kBlack, kBlack}},
    {"DisabledRenderer", [](GameObject&, SpriteRenderer& r, Camera&) { r.SetEnabled(false); },
     {kBlack, kBlack, kBlack, kBlack}},
};

// Allows three steps of an 8-bit channel, so 0.5 matches whether it was stored as 127 or 128.
// Alpha is not compared, as the RGB24 picture keeps none.
bool Near(const Color& a, const Color& b) {
    auto close = [](float p, float q) { return std::abs(p - q) <= 3.5f / 255.f; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

// The parameter interface is added to a fixture that is already a test, so TEST_P and TEST_F can
// share it; only the TEST_P body may call GetParam.
class SpriteRenderers : public AssetFoldersTest, public ::testing::WithParamInterface<SpriteCase> {
protected:
    // A camera looking along +z at a sprite a metre away, a metre a side (most of the view).
    void Build(const std::string& spriteName) {
        Screen::SetSize(100, 100);
        GameObject& eye = GameObject::Create("Eye");
        camera = &eye.AddComponent<Camera>();
        camera->backgroundColor = kBlack;
        sprite = &GameObject::Create("Label");
        sprite->transform().SetPosition({0, 0, 1});
        renderer = &sprite->AddComponent<SpriteRenderer>();
        Sprite& s = Resources::Make<Sprite>(spriteName);
        // Two pixels at two per unit make the sprite one metre wide, each pixel filling one
        // quadrant.
        s.pixelsPerUnit = 2;
        renderer->sprite = Ref<Sprite>(s);
    }
    Texture2D& Render() {
        Texture2D& picture = Texture2D::Create(100, 100, TextureFormat::RGB24);
        camera->Render(picture);
        return picture;
    }
    // Null until Build has run, so each test calls it before Render.
    Camera* camera = nullptr;
    GameObject* sprite = nullptr;
    SpriteRenderer* renderer = nullptr;
};

TEST_P(SpriteRenderers, DrawTheirPictureAsTheComponentSays) {
    WriteFile(assets + "/Sprites/Quadrants.png", Quadrants());
    Build("Quadrants");
    GetParam().change(*sprite, *renderer, *camera);
    const Texture2D& picture = Render();
    // Each point lies 20 pixels from the centre both ways, well inside one quadrant. Rows count
    // from the bottom, so y = 70 is the upper half; the order is that of the expected colours.
    const int at[4][2] = {{30, 70}, {70, 70}, {30, 30}, {70, 30}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "quadrant " << i);
        const Color got = picture.GetPixel(at[i][0], at[i][1]);
        EXPECT_TRUE(Near(got, GetParam().seen[i])) << got.r << " " << got.g << " " << got.b;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SpriteRenderers, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A sprite without its picture draws nothing, and says so once.
TEST_F(SpriteRenderers, WithoutItsPictureDrawNothingAndSaySoOnce) {
    // Capturing starts before the sprite is made, so a warning from making it or from either
    // drawing is counted.
    Timeline::CaptureLog();
    Build("Missing");
    Render();
    const Texture2D& picture = Render();
    EXPECT_TRUE(Near(picture.GetPixel(50, 50), kBlack));
    const auto warnings = Events(TimelineKind::Warning);
    // Stops the test here on a wrong count, since the next line reads the first entry.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("Sprites/Missing.png"), std::string::npos) << warnings[0].text;
}

}  // namespace
}  // namespace retablo::testing::sprites
