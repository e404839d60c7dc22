/*
 * Loads glTF models from a scratch assets folder and attaches them to game objects. A good file
 * gives the object a mesh and a coloured renderer; a bad one makes AddModel return false, adds no
 * renderer and logs a single warning however often it is asked for. The bad files are mostly the
 * real box model with one JSON field changed, so each case fails for one known reason.
 */
#include "platform/render/Model.h"
#include "tests/AssetFolders.h"

#include <nlohmann/json.hpp>

namespace retablo::testing {
namespace {

using Models = AssetFoldersTest;

// The heart's stand-in as the art script writes it: one box, its buffer embedded.
nlohmann::json Heart() {
    return nlohmann::json::parse(Models::ReadFile(std::string(RETABLO_SOURCE_DIR) + "/assets/Models/Corazon.gltf"));
}

TEST_F(Models, AModelIsItsTrianglesInItsColourAndTheObjectGetsThem) {
    WriteFile(assets + "/Models/Heart.gltf", Heart().dump());
    GameObject& g = GameObject::Create("Part");
    ASSERT_TRUE(AddModel(g, "Heart"));
    const Mesh* mesh = g.GetComponent<MeshFilter>()->mesh();
    // A box with separate corners for each face: 6 faces x 4 corners = 24 vertices, and 6 faces x
    // 2 triangles x 3 = 36 indices.
    EXPECT_EQ(mesh->vertices.size(), 24u);
    EXPECT_EQ(mesh->triangles.size(), 36u);
    EXPECT_TRUE(mesh->Valid());
    EXPECT_NEAR(g.GetComponent<MeshRenderer>()->color().r, 0.8f, 1e-6);
    EXPECT_EQ(ArtModel("Heart"), ArtModel("Heart"));  // read once
    EXPECT_TRUE(Events(TimelineKind::Warning).empty());
}

// Each hostile or damaged file is one warning naming it, and the object is left without.
TEST_F(Models, ABadModelIsReportedOnceAndLeavesTheObjectAsItIs) {
    struct Case {
        const char* name;
        std::function<std::string()> file;  // none: no file at all
        const char* says;
    };
    // Returns a function rather than the text, so the model is read and edited only when its case
    // runs.
    auto edited = [](std::function<void(nlohmann::json&)> edit) {
        return [edit] {
            nlohmann::json j = Heart();
            edit(j);
            return j.dump();
        };
    };
    const Case cases[] = {
        {"Missing", nullptr, "no such model"},
        {"Truncated", [] { return Heart().dump().substr(0, 300); }, "Models/Truncated.gltf"},
        {"OtherFile", edited([](nlohmann::json& j) { j["buffers"][0]["uri"] = "../../../etc/passwd"; }), "etc/passwd"},
        {"PastItsBuffer", edited([](nlohmann::json& j) { j["accessors"][0]["count"] = 100000000; }), "past its buffer"},
        {"IndexPastVertices", edited([](nlohmann::json& j) { j["accessors"][0]["count"] = 3; }), "index past the vertices"},
        {"NoTriangles", edited([](nlohmann::json& j) { j["meshes"][0]["primitives"][0]["mode"] = 1; }), "no triangles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file) WriteFile(assets + "/Models/" + c.name + ".gltf", c.file());
        // Emptied for each case, so the count below holds this model's warnings alone.
        Timeline::Clear();
        GameObject& g = GameObject::Create(c.name);
        EXPECT_FALSE(AddModel(g, c.name));
        // The second try must fail as well, but without a second warning.
        EXPECT_FALSE(AddModel(g, c.name));
        EXPECT_EQ(g.GetComponent<MeshRenderer>(), nullptr);
        auto warnings = Events(TimelineKind::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find(std::string("Models/") + c.name), std::string::npos) << warnings[0].text;
        EXPECT_NE(warnings[0].text.find(c.says), std::string::npos) << warnings[0].text;
    }
}

}  // namespace
}  // namespace retablo::testing
