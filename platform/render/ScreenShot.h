#pragma once
// Pictures of what the screen shows: the main camera's frame, rendered now.
#include "platform/render/Texture.h"

#include <cstdint>
#include <vector>

namespace retablo {

// Renders the main camera's frame into the texture (the background of no camera, black,
// when none is enabled).
void RenderMainCamera(Texture& target);
// The main camera's frame at the screen's size, as the bytes of a PNG file.
std::vector<uint8_t> ScreenShotPng();

}  // namespace retablo
