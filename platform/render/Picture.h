#pragma once
// Picture files of textures: PNG or JPEG, chosen by the file's name, at the texture's size
// or scaled.
#include "platform/render/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace retablo {

enum class PictureFormat { Png, Jpeg };

// What a file name asks for: ".jpg" or ".jpeg" (any case) JPEG, any other name PNG, except
// a name with another picture file's extension (".webp", ".bmp", ".gif"...), which is
// refused: false, with why ("... writes PNG (.png) or JPEG (.jpg, .jpeg), not .webp").
bool PictureFormatFor(const std::string& file, PictureFormat& out, std::string& why);

// JPEG quality, 1 to 100: high enough that the interface's edges and text stay clean.
inline constexpr int kJpegQuality = 90;
// Tightly packed RGB (3) or RGBA (4) rows from the top down; alpha is dropped. Throws
// std::invalid_argument when the sizes and the buffer do not fit together.
std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, int channels);
std::vector<uint8_t> EncodePicture(const Texture& texture, PictureFormat format);

// The texture at another size, each new pixel the average of the pixels it covers (the
// nearest one when enlarging).
void ScaleTexture(const Texture& source, Texture& target);

}  // namespace retablo
