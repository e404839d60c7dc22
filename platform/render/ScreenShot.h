#pragma once
// Pictures of what the screen shows: the main camera's frame, rendered now.
#include "platform/render/Picture.h"
#include "platform/render/Texture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace retablo {

// Renders the main camera's frame into the texture (the background of no camera, black,
// when none is enabled), and the screen's overlays (the interface) over it.
void RenderMainCamera(Texture& target);
// The main camera's frame at the screen's size, as the bytes of a PNG file.
std::vector<uint8_t> ScreenShotPng();
// The main camera's frame as the bytes of a picture file, at the screen's size or scaled to
// width x height (both above 0).
std::vector<uint8_t> ScreenShot(PictureFormat format, int width = 0, int height = 0);
// Writes an encoded picture to path durably (platform/storage): path holds its old content or
// the whole picture at every moment, never written through a link or into anything but a
// regular file. False, with why, on failure.
bool SaveScreenShot(const std::string& path, std::span<const uint8_t> encoded, std::string& why);

}  // namespace retablo
