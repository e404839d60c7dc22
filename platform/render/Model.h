#pragma once
// Models: glTF 2.0 files in the streaming-assets folder (`Models/<name>.gltf`, or `.glb`),
// read with tinygltf when a scene asks for them and kept until the engine resets. Every
// triangle primitive of every mesh in the file becomes part of one mesh (node placements
// are not applied: a model is modelled where it stands), drawn in the first material's
// base colour.
//
// Only what the file holds is read: buffers as data URIs or the .glb's own chunk, never
// another file, and no image is decoded. A model that is missing, damaged or hostile (no
// triangles, an accessor past its buffer, an index past the vertices, more than the bounds
// below) is reported once, naming the file, and the scene goes on without it.
#include "platform/engine/Color.h"
#include "platform/engine/Engine.h"
#include "platform/render/Mesh.h"

#include <string_view>

namespace retablo {

inline constexpr size_t kModelMaxVertices = 1u << 20;
inline constexpr size_t kModelMaxIndices = 3u << 20;

struct Model {
    Mesh* mesh = nullptr;
    Color color{0.8f, 0.8f, 0.8f, 1};
};

// The model of that name, or none.
const Model* ArtModel(std::string_view name);
// Gives the object the model's mesh and a renderer in its colour; without the model the
// object is left as it is. Returns whether it was given.
bool AddModel(GameObject& object, std::string_view name);

}  // namespace retablo
