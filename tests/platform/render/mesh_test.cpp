// Meshes, what a camera's picture shows of them, and the camera's after-render hook.
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Graphics.h"
#include "platform/render/Mesh.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <map>

namespace retablo::testing {
namespace {

TEST(Mesh, BoundsValidityAndOutlineEdgesOfThePrimitives) {
    EXPECT_EQ(Mesh::Cube().bounds(), (Bounds{{0, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(Mesh("none").bounds(), Bounds{});
    EXPECT_TRUE(Mesh::Cube().Valid());
    // Every face of the primitives faces outwards.
    const Mesh& cube = Mesh::Cube();
    for (size_t t = 0; t < cube.triangles.size() / 3; ++t) {
        const glm::vec3 centre =
            (cube.vertices[cube.triangles[t * 3]] + cube.vertices[cube.triangles[t * 3 + 1]] +
             cube.vertices[cube.triangles[t * 3 + 2]]) / 3.f;
        EXPECT_GT(glm::dot(cube.TriangleNormal(t), centre), 0) << t;
    }
    EXPECT_EQ(Mesh::Quad().TriangleNormal(0), glm::vec3(0, 0, -1));
    EXPECT_EQ(Mesh::Plane().TriangleNormal(1), glm::vec3(0, 1, 0));

    // Box edges only, not the faces' diagonals; a quad shows its border.
    EXPECT_EQ(cube.FeatureEdges().size(), 12u);
    EXPECT_EQ(Mesh::Quad().FeatureEdges().size(), 4u);
    // Faces made of vertices of their own still meet: two quads folded at a right angle.
    Mesh folded;
    folded.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}};
    folded.triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(folded.FeatureEdges().size(), 7u);
}

// The round primitives fill the unit cube's height about the up axis, closed, every face
// outward (they are convex about the origin).
TEST(Mesh, RoundPrimitivesAreClosedOutwardAndUnitHigh) {
    const std::pair<Mesh*, glm::vec3> cases[] = {
        {&Mesh::Sphere(), {1, 1, 1}}, {&Mesh::Cylinder(), {1, 1, 1}}, {&Mesh::Capsule(), {0.5f, 1, 0.5f}}};
    for (auto& [mesh, size] : cases) {
        SCOPED_TRACE(mesh->name());
        std::string why;
        EXPECT_TRUE(mesh->Valid(&why)) << why;
        const Bounds b = mesh->bounds();
        EXPECT_LT(glm::distance(b.center, glm::vec3(0)), 1e-5f);
        EXPECT_LT(glm::distance(b.size, size), 1e-5f);
        for (size_t t = 0; t < mesh->triangles.size() / 3; ++t) {
            const glm::vec3 centre = (mesh->vertices[mesh->triangles[t * 3]] + mesh->vertices[mesh->triangles[t * 3 + 1]] +
                                      mesh->vertices[mesh->triangles[t * 3 + 2]]) / 3.f;
            EXPECT_GT(glm::dot(mesh->TriangleNormal(t), centre), 0) << t;
        }
        // Closed: every edge is shared by exactly two triangles, once each way.
        std::map<std::pair<int, int>, int> edges;
        for (size_t i = 0; i < mesh->triangles.size(); i += 3)
            for (int k = 0; k < 3; ++k) ++edges[{mesh->triangles[i + k], mesh->triangles[i + (k + 1) % 3]}];
        for (auto& [edge, count] : edges) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
        }
    }
}

TEST(Mesh, ValidSaysWhatIsWrong) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::string why;
    m.triangles = {0, 1};
    EXPECT_FALSE(m.Valid(&why));
    EXPECT_THAT(why, ::testing::HasSubstr("multiple of 3"));
    m.triangles = {0, 1, 3};
    EXPECT_FALSE(m.Valid(&why));
    EXPECT_THAT(why, ::testing::HasSubstr("index 3 of triangle 0"));
    EXPECT_TRUE(m.FeatureEdges().empty());
}

// Counts the calls of the hook and keeps what the picture showed at two points.
class Grab : public Behaviour, public IRenderImageHandler {
public:
    int calls = 0;
    Color centre, corner;
    bool pass = true;
    void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
        ++calls;
        centre = source.GetPixel(source.width() / 2, source.height() / 2);
        corner = source.GetPixel(0, 0);
        if (pass) Graphics::Blit(&source, destination);
    }
};
RETABLO_CLASS(Grab, Behaviour) {}

class CameraPicture : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(90, 160);
        GameObject& g = GameObject::Create("Main Camera");
        g.transform().SetPosition({0, 1.5f, 0});
        cam = &g.AddComponent<Camera>();
        cam->backgroundColor = {0, 0, 1, 1};
        red = &Resources::Make<Material>("Red", Color{1, 0, 0, 1}, Shader::Unlit);
    }
    GameObject& Box(glm::vec3 at, bool withMesh = true) {
        GameObject& b = GameObject::Create("Box");
        b.transform().SetPosition(at);
        if (withMesh) b.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
        b.AddComponent<MeshRenderer>().sharedMaterial = Ref<Material>(*red);
        return b;
    }
    Color Centre() {
        RenderTexture& t = RenderTexture::GetTemporary(90, 160);
        cam->Render(t);
        return t.GetPixel(45, 80);
    }
    Camera* cam;
    Material* red;
};

TEST_F(CameraPicture, ShowsMeshRenderersInFrontOfTheBackground) {
    EXPECT_EQ(Centre(), (Color{0, 0, 1, 1}));
    GameObject& box = Box({0, 1.5f, 2});
    EXPECT_EQ(Centre(), (Color{1, 0, 0, 1}));
    // A disabled renderer, an inactive object, a box behind the camera or beyond its far
    // plane shows nothing.
    box.GetComponent<MeshRenderer>()->SetEnabled(false);
    EXPECT_EQ(Centre(), (Color{0, 0, 1, 1}));
    box.GetComponent<MeshRenderer>()->SetEnabled(true);
    box.SetActive(false);
    EXPECT_EQ(Centre(), (Color{0, 0, 1, 1}));
    Box({0, 1.5f, -2});
    Box({0, 1.5f, 6});
    EXPECT_EQ(Centre(), (Color{0, 0, 1, 1}));
    // A renderer without a mesh is drawn as a box; the nearer of two boxes hides the other.
    Box({0, 1.5f, 1}, false).GetComponent<MeshRenderer>()->sharedMaterial = Ref<Material>(
        Resources::Make<Material>("Green", Color{0, 1, 0, 1}, Shader::Unlit));
    Box({0, 1.5f, 3});
    EXPECT_EQ(Centre(), (Color{0, 1, 0, 1}));
}

// A see-through colour (the dense mesh's, made of the surfaces it lies on) is blended over
// the face it lies on, not lost under it; a colour of alpha 0 shows nothing.
TEST_F(CameraPicture, ASeeThroughFaceOnASurfaceIsBlendedOverIt) {
    Box({0, 1.5f, 2});
    GameObject& film = GameObject::Create("Film");
    film.transform().SetPosition({0, 1.5f, 1.5f});  // on the box's near face
    film.transform().SetLocalScale(glm::vec3(0.5f));
    film.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Quad());
    Material& green = Resources::Make<Material>("SeeThrough", Color{0, 1, 0, 0.5f}, Shader::Unlit);
    film.AddComponent<MeshRenderer>().sharedMaterial = Ref<Material>(green);
    const Color half = Centre();
    EXPECT_NEAR(half.r, 0.5f, 0.02f);
    EXPECT_NEAR(half.g, 0.5f, 0.02f);
    EXPECT_EQ(half.b, 0);
    green.color = {0, 1, 0, 0};
    EXPECT_EQ(Centre(), (Color{1, 0, 0, 1}));
}

TEST_F(CameraPicture, LitFacesAreShadedAndTheOutlineDrawsOverEverything) {
    GameObject& box = Box({0, 1.5f, 2});
    red->shader = Shader::Standard;
    const Color lit = Centre();
    EXPECT_GT(lit.r, 0.3f);
    EXPECT_LT(lit.r, 1.f);
    // The outline of a big box around the camera's axis, nearer than the red box.
    GameObject& frame = GameObject::Create("Outline");
    frame.transform().SetPosition({0, 1.5f, 1});
    frame.transform().SetLocalScale({0.2f, 0.2f, 0.2f});
    frame.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Quad());
    frame.AddComponent<Outline>().outlineColor = {1, 1, 0, 1};
    frame.transform().SetParent(&box.transform());
    RenderTexture& t = RenderTexture::GetTemporary(90, 160);
    cam->Render(t);
    // The quad's edges pass about 14 pixels from the centre; its inside is not filled.
    const Color yellow{1, 1, 0, 1};
    int edge = 0;
    for (int d = 10; d < 18; ++d) edge += t.GetPixel(45 + d, 80) == yellow;
    EXPECT_GT(edge, 0);
    EXPECT_EQ(t.GetPixel(45, 80), lit);
    EXPECT_EQ(t.GetPixel(45 + 5, 80 + 5), lit);
}

TEST_F(CameraPicture, HookGetsTheRenderedFrameOnlyWhileAHandlerIsThere) {
    Box({0, 1.5f, 2});
    Frames(1);
    EXPECT_EQ(Texture::liveCount(), 0);  // nothing asked: nothing rendered
    Grab& grab = cam->gameObject().AddComponent<Grab>();
    Frames(2);
    EXPECT_EQ(grab.calls, 2);
    EXPECT_EQ(grab.centre, (Color{1, 0, 0, 1}));
    EXPECT_EQ(grab.corner, (Color{0, 0, 1, 1}));
    // The frame reached the screen, and the temporary picture is gone.
    EXPECT_EQ(Graphics::screen().GetPixel(45, 80), (Color{1, 0, 0, 1}));
    EXPECT_EQ(Texture::liveCount(), 1);
    grab.SetEnabled(false);
    Frames(1);
    EXPECT_EQ(grab.calls, 2);
}

TEST_F(CameraPicture, HandlersChainAndTheLastWritesTheCameraTarget) {
    Box({0, 1.5f, 2});
    Grab& first = cam->gameObject().AddComponent<Grab>();
    Grab& second = cam->gameObject().AddComponent<Grab>();
    RenderTexture& target = RenderTexture::GetTemporary(90, 160);
    cam->targetTexture = Ref<RenderTexture>(target);
    Frames(1);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.centre, (Color{1, 0, 0, 1}));
    EXPECT_EQ(target.GetPixel(45, 80), (Color{1, 0, 0, 1}));
    // A handler that copies nothing leaves the next one a black picture.
    first.pass = false;
    Frames(1);
    EXPECT_EQ(second.centre, (Color{0, 0, 0, 1}));
}

}  // namespace
}  // namespace retablo::testing

namespace retablo::testing {
namespace {

// A one-frame capture as a snapshot takes it: the frame goes on to the screen unchanged,
// and a mirrored copy is read into a 24-bit texture that the capture hands over.
class Capture : public Behaviour, public IRenderImageHandler {
public:
    Texture2D* taken = nullptr;
    void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
        Graphics::Blit(&source, destination);
        if (taken) return;
        RenderTexture& temp = RenderTexture::GetTemporary(source.width(), source.height(), 0);
        Material mirror = *Resources::Load<Material>("Mirror");
        mirror.mainTexture = Ref<Texture>(source);
        Graphics::Blit(&source, &temp, mirror);
        RenderTexture::SetActive(&temp);
        taken = &Texture2D::Create(temp.width(), temp.height(), TextureFormat::RGB24, false);
        taken->ReadPixels({0, 0, temp.width(), temp.height()}, 0, 0);
        taken->Apply();
        RenderTexture::SetActive(nullptr);
        RenderTexture::ReleaseTemporary(&temp);
    }
};
RETABLO_CLASS(Capture, Behaviour) {}

TEST_F(CameraPicture, CaptureReadsAMirroredFrameWhileTheScreenShowsItAsItIs) {
    Resources::Add<Material>("Mirror", "Mirror", Color{1, 1, 1, 1}, Shader::Mirror);
    // A box off to the right of the picture.
    Box({0.6f, 1.5f, 2});
    Capture& capture = cam->gameObject().AddComponent<Capture>();
    Frames(1);
    ASSERT_NE(capture.taken, nullptr);
    const int rightX = static_cast<int>(cam->WorldToScreenPoint({0.6f, 1.5f, 2}).x);
    EXPECT_GT(rightX, 60);
    EXPECT_EQ(Graphics::screen().GetPixel(rightX, 80), (Color{1, 0, 0, 1}));
    EXPECT_EQ(capture.taken->GetPixel(89 - rightX, 80), (Color{1, 0, 0, 1}));
    EXPECT_EQ(capture.taken->GetPixel(rightX, 80), (Color{0, 0, 1, 1}));
    // Only the screen and the taken picture are left.
    EXPECT_EQ(Texture::liveCount(), 2);
    EXPECT_EQ(RenderTexture::active(), nullptr);
}

}  // namespace
}  // namespace retablo::testing
