// The tracking demos' moved object is drawn from Models/Model.gltf, which a user may replace;
// without a usable file the scene still opens, says why once, and shows a box in its place.
#include "platform/render/Model.h"
#include "tests/AssetFolders.h"

namespace retablo::testing {
namespace {

using DemoModel = AssetFoldersTest;

const std::string kStandIn = std::string(RETABLO_SOURCE_DIR) + "/assets/Models/Model.gltf";

// The stand-in's box in the world: 0.2 m a side, standing on the object's origin.
void ExpectStandingBox(const GameObject& look) {
    const Mesh* mesh = look.GetComponent<MeshFilter>()->mesh();
    ASSERT_NE(mesh, nullptr);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& v : mesh->vertices) {
        const glm::vec3 w = look.transform().TransformPoint(v) - look.parent()->transform().position();
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    EXPECT_NEAR(lo.y, 0, 1e-5f);
    EXPECT_NEAR(hi.y, 0.2f, 1e-5f);
    EXPECT_NEAR(hi.x - lo.x, 0.2f, 1e-5f);
    EXPECT_NEAR(hi.z - lo.z, 0.2f, 1e-5f);
}

TEST_F(DemoModel, TheMovedObjectIsDrawnFromItsModel) {
    WriteFile(assets + "/Models/Model.gltf", ReadFile(kStandIn));
    for (const char* scene : {"SurfaceTracking", "MotionTracking_ImageTarget"}) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Engine::Instance().LoadSceneNow(scene));
        GameObject& look = GameObject::Find("Model")->transform().GetChild(0).gameObject();
        EXPECT_EQ(look.GetComponent<MeshFilter>()->mesh(), ArtModel("Model")->mesh);
        ExpectStandingBox(look);
    }
    EXPECT_TRUE(Events(TimelineKind::Warning).empty());
}

TEST_F(DemoModel, WithoutAUsableModelTheSceneOpensWithABoxAndSaysWhyOnce) {
    struct Case {
        const char* name;
        const char* file;  // none: no file at all
        const char* names;
    };
    for (const Case c : {Case{"Missing", nullptr, "Models/Model.glb: no such model"},
                         Case{"Damaged", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [", "Models/Model.gltf"}}) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        UseFolders();
        Timeline::CaptureLog();
        fs::remove_all(assets + "/Models");
        if (c.file) WriteFile(assets + "/Models/Model.gltf", c.file);
        ASSERT_TRUE(Engine::Instance().LoadSceneNow("MotionTracking"));
        ASSERT_TRUE(Engine::Instance().LoadSceneNow("MotionTracking"));
        Frames(1);
        auto warnings = Events(TimelineKind::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find(c.names), std::string::npos) << warnings[0].text;
        ExpectStandingBox(GameObject::Find("Model")->transform().GetChild(0).gameObject());
    }
}

}  // namespace
}  // namespace retablo::testing
