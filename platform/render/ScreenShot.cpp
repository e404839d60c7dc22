/*
 * Draws the current frame into a temporary texture, encodes it and gives the texture back, so
 * callers receive only bytes. Both screenshot functions share RenderMainCamera, which puts the
 * overlays over the camera's picture; saving the bytes is a separate step.
 */
#include "platform/render/ScreenShot.h"

#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Png.h"
#include "platform/storage/Files.h"

#include <algorithm>

namespace retablo {

void RenderMainCamera(Texture& target) {
    if (Camera* camera = Camera::main()) {
        camera->Render(target);
    } else {
        auto raw = target.GetRawTextureData();
        std::fill(raw.begin(), raw.end(), 0);
        // Zeroing also cleared the alpha, so every fourth byte is set to 255 to make the black
        // opaque.
        if (target.format() == TextureFormat::RGBA32)
            for (size_t i = 3; i < raw.size(); i += 4) raw[i] = 255;
    }
    // Last, since it draws over what is there; it runs without a camera too.
    DrawScreenOverlays(target);
}

std::vector<uint8_t> ScreenShot(PictureFormat format, int width, int height) {
    RenderTexture& frame = RenderTexture::GetTemporary(Screen::width(), Screen::height(), 24);
    RenderMainCamera(frame);
    std::vector<uint8_t> bytes;
    // Scaling needs both sizes above 0: 540 x 0 gives the full frame, as does asking for the
    // frame's own size.
    if (width > 0 && height > 0 && (width != frame.width() || height != frame.height())) {
        RenderTexture& scaled = RenderTexture::GetTemporary(width, height);
        ScaleTexture(frame, scaled);
        bytes = EncodePicture(scaled, format);
        RenderTexture::ReleaseTemporary(&scaled);
    } else {
        bytes = EncodePicture(frame, format);
    }
    // Released only after encoding, which reads the frame's pixels.
    RenderTexture::ReleaseTemporary(&frame);
    return bytes;
}

std::vector<uint8_t> ScreenShotPng() {
    RenderTexture& frame = RenderTexture::GetTemporary(Screen::width(), Screen::height(), 24);
    RenderMainCamera(frame);
    std::vector<uint8_t> png = EncodePng(frame);
    RenderTexture::ReleaseTemporary(&frame);
    return png;
}

bool SaveScreenShot(const std::string& path, std::span<const uint8_t> encoded, std::string& why) {
    storage::Failure failure;
    if (storage::WriteFileAt(path, std::as_bytes(encoded), storage::Existing::Replace, failure)) return true;
    why = failure.text();
    return false;
}

}  // namespace retablo
