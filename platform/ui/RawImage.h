#pragma once
// A raw image: shows a texture on the interface, tinted by its colour.
#include "platform/engine/Color.h"
#include "platform/engine/Engine.h"
#include "platform/render/Texture.h"

namespace retablo {

class RawImage : public Component {
public:
    Ref<Texture> texture;
    Color color{1, 1, 1, 1};
};

}  // namespace retablo
