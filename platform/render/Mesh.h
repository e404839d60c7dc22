#pragma once
// What shows a mesh (the mesh and its MeshFilter are the engine's, engine/Mesh.h): a
// MeshRenderer draws it, and an Outline draws its edges over everything else (the selection
// outline).
#include "platform/engine/Mesh.h"
#include "platform/render/Material.h"

namespace retablo {

class MeshRenderer : public Behaviour {
public:
    // The material it draws with; none draws in the default grey.
    Ref<Material> sharedMaterial;
    Color color() const;
    static constexpr Color kDefaultColor{0.8f, 0.8f, 0.8f, 1};
};

// Draws the edges of the mesh of its object's MeshFilter, over the rest of the picture.
class Outline : public Behaviour {
public:
    Color outlineColor{1, 0.6f, 0, 1};
    float outlineWidth = 4;  // pixels on a 1920-pixel-high screen; scaled with the screen
};

}  // namespace retablo
