/*
 * Turns a model's name into a mesh and a colour, and keeps the outcome, good or bad, in one map
 * until the Models reset empties it. ArtModel looks there first and calls Load on a miss, which
 * finds the file, has the reader module parse it and builds the mesh. AddModel puts the result on
 * an object. The map owns the meshes, so a Model pointer must not be kept across a reset.
 */
#include "platform/render/Model.h"

#include "platform/engine/Log.h"
#include "platform/engine/Module.h"
#include "platform/engine/Reset.h"
#include "platform/render/Art.h"
#include "platform/render/ModelReader.h"

#include <map>
#include <memory>
#include <optional>

namespace retablo {
namespace {

// model.mesh points at the mesh owned beside it. Moving a Loaded moves the owner, not the Mesh
// itself, so that pointer stays good.
struct Loaded {
    std::unique_ptr<Mesh> mesh;
    Model model;
};
std::map<std::string, std::optional<Loaded>, std::less<>>& Models() {
    static std::map<std::string, std::optional<Loaded>, std::less<>> models;
    return models;
}
const bool kModelResets = RegisterReset(Service::Models, [] { Models().clear(); });

std::optional<Loaded> Load(const std::string& name) {
    std::string bytes, why, path = "Models/" + name + ".gltf";
    bool binary = false;
    // Only a missing .gltf leads on to the .glb; one that is there but cannot be read is reported
    // under its own path.
    if (!ReadArtFile(path, kArtMaxFileBytes, bytes, why) && why == "no such file") {
        path = "Models/" + name + ".glb";
        binary = true;
        if (!ReadArtFile(path, kArtMaxFileBytes, bytes, why)) why = why == "no such file" ? "no such model (.gltf or .glb)" : why;
        else why.clear();
    }
    // From here a non-empty why means failure, hence the clearing above of what the .gltf attempt
    // left.
    if (!why.empty()) {
        WarnArtOnce(path, why);
        return std::nullopt;
    }
    ModelGeometry geometry;
    try {
        if (!LoadModelReader().Read(bytes, binary, kModelMaxVertices, kModelMaxIndices, geometry, why)) {
            WarnArtOnce(path, why);
            return std::nullopt;
        }
    } catch (const ModuleError& e) {
        // Said once a program: every model after the first would say the same.
        static bool said = false;
        if (!said) Debug::LogError(std::string(e.what()) + "; models are not drawn");
        said = true;
        return std::nullopt;
    }
    Loaded out{std::make_unique<Mesh>("Model " + name), {}};
    Mesh& mesh = *out.mesh;
    mesh.vertices.reserve(geometry.positions.size() / 3);
    // Leftover floats that make no whole vertex are skipped: 7 floats give two vertices.
    for (size_t i = 0; i + 2 < geometry.positions.size(); i += 3)
        mesh.vertices.push_back({geometry.positions[i], geometry.positions[i + 1], geometry.positions[i + 2]});
    mesh.triangles = std::move(geometry.triangles);
    if (geometry.colored) out.model.color = {geometry.color[0], geometry.color[1], geometry.color[2], geometry.color[3]};
    out.model.mesh = out.mesh.get();
    return out;
}

}  // namespace

const Model* ArtModel(std::string_view name) {
    auto& models = Models();
    auto it = models.find(name);
    // A failed load is stored as an empty entry, so its file is not read again before a reset.
    if (it == models.end()) it = models.emplace(std::string(name), Load(std::string(name))).first;
    return it->second ? &it->second->model : nullptr;
}

bool AddModel(GameObject& object, std::string_view name) {
    const Model* model = ArtModel(name);
    if (!model) return false;
    auto* filter = object.GetComponent<MeshFilter>();
    (filter ? *filter : object.AddComponent<MeshFilter>()).sharedMesh = Ref<Mesh>(*model->mesh);
    auto* renderer = object.GetComponent<MeshRenderer>();
    if (!renderer) renderer = &object.AddComponent<MeshRenderer>();
    // The mesh is shared between objects, but each call makes a new material, so recolouring one
    // object leaves the others alone.
    renderer->sharedMaterial = Ref<Material>(Resources::Make<Material>("Model " + std::string(name), model->color));
    return true;
}

}  // namespace retablo

namespace retablo {

ModelReader& LoadModelReader() {
    static Module module("libretablo_model.so", "retablo_model_module", kModelReaderVersion);
    return module.Interface<ModelReader>();
}

}  // namespace retablo
