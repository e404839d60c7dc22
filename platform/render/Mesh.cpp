/*
 * Names the drawing components' fields to the class registry and picks the colour a mesh is drawn
 * in.
 */
#include "platform/render/Mesh.h"

#include "platform/engine/Registry.h"

namespace retablo {

// Read from the material at each call, so a swapped or recoloured material counts from the next
// one.
Color MeshRenderer::color() const { return sharedMaterial ? sharedMaterial->color : kDefaultColor; }

RETABLO_CLASS(MeshRenderer, Behaviour) { c.Field("sharedMaterial", &MeshRenderer::sharedMaterial); }

RETABLO_CLASS(SpriteRenderer, Behaviour) {
    c.Field("sprite", &SpriteRenderer::sprite);
    c.Field("color", &SpriteRenderer::color);
    c.Field("flipX", &SpriteRenderer::flipX);
    c.Field("flipY", &SpriteRenderer::flipY);
}

RETABLO_CLASS(Outline, Behaviour) {
    c.Field("outlineColor", &Outline::outlineColor);
    c.Field("outlineWidth", &Outline::outlineWidth);
}

}  // namespace retablo
