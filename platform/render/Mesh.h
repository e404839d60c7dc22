#pragma once
// What shows a mesh (the mesh and its MeshFilter are the engine's, engine/Mesh.h): a
// MeshRenderer draws it, and an Outline draws its edges over everything else (the selection
// outline). A SpriteRenderer draws a picture in the scene.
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

// Draws a sprite in the scene, not on the interface (the guide's system labels): its picture
// (`Sprites/<sprite name>.png` in the streaming-assets folder) on a rectangle in its object's
// x-y plane, centred on the object, the picture's right along x and its top along y, at the
// sprite's pixels a metre (then the object's scale). Unlit, times the colour; where the
// picture (or the colour) is see-through, what is behind shows. flipX and flipY mirror the
// picture on its rectangle; from behind it reads mirrored, as a sign in a window does. A
// sprite without a picture draws nothing (the missing file is said once).
class SpriteRenderer : public Behaviour {
public:
    Ref<Sprite> sprite;
    Color color{1, 1, 1, 1};
    bool flipX = false;
    bool flipY = false;
};

}  // namespace retablo
