#pragma once
// Copies between textures, and the picture the screen shows.
#include "platform/render/Material.h"
#include "platform/render/Texture.h"

namespace retablo {

class Graphics {
public:
    // Draws source over the whole of dest (none: the screen), stretched to fit. With a
    // material, the copy goes through its shader and colour, with source as its main texture
    // (none: the material's own main texture). Nothing happens without a picture to copy.
    static void Blit(const Texture* source, RenderTexture* dest, const Material* material = nullptr);
    static void Blit(const Texture* source, RenderTexture* dest, const Material& material) {
        Blit(source, dest, &material);
    }
    // The same into any texture, such as a picture read back from a frame in one copy.
    static void Blit(const Texture* source, Texture& dest, const Material* material = nullptr);
    // Puts a frame on the screen as Blit(frame, nullptr) does, by trading storage with the
    // screen rather than copying: the frame is left holding what the screen showed before,
    // for a frame about to be released (whose pixels are undefined from then on anyway).
    static void Present(RenderTexture& frame);
    // What the screen shows: the last picture copied to it, at the screen's size (black
    // until the first copy).
    static RenderTexture& screen();
};

}  // namespace retablo
