#pragma once
// Materials: how a renderer or a copy draws, as a colour, a main texture and a shader.
#include "platform/engine/Asset.h"
#include "platform/engine/Color.h"
#include "platform/render/Texture.h"

namespace retablo {

enum class Shader {
    Standard,  // lit by the scene's light, in the material's colour
    Unlit,     // the main texture times the colour, unlit
    Mirror,    // as Unlit, flipped left to right
};

class Material : public Asset {
public:
    explicit Material(std::string name = "Material", Color color = {1, 1, 1, 1}, Shader shader = Shader::Standard)
        : Asset(std::move(name)), color(color), shader(shader) {}
    // A copy is a material of its own, with the same settings.
    Material(const Material&) = default;

    Color color;
    Shader shader;
    Ref<Texture> mainTexture;
};

}  // namespace retablo
