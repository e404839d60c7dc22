#pragma once
// PNG pictures: 8-bit RGB or RGBA pixels, rows from the top down (as Texture keeps them).
#include "platform/render/Texture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace retablo {

struct PngImage {
    int width = 0, height = 0;
    int channels = 3;  // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;
};

// The largest picture a decode accepts, each way and in all; a bigger one is refused from
// its header, before any pixel memory is taken (a 4K screen has 8.3 million pixels).
inline constexpr int kPngMaxSide = 16384;
inline constexpr long long kPngMaxPixels = 40'000'000;

// Encodes tightly packed rows. Throws std::invalid_argument when the sizes, the channel
// count and the buffer's length do not fit together.
std::vector<uint8_t> EncodePng(std::span<const uint8_t> pixels, int width, int height, int channels);
// The deflate level the app writes with (chosen by measurement: bench/render_shot), and the
// same encode at another level, 0 to 9. Levels 1 to kPngFlatCoderLevel first try the quick
// coder for flat pictures (platform/render/FlatPng.h), and deflate at that level only a
// picture it declines.
inline constexpr int kPngCompressionLevel = 3;
inline constexpr int kPngFlatCoderLevel = 3;
std::vector<uint8_t> EncodePng(std::span<const uint8_t> pixels, int width, int height, int channels, int level);
// Encodes so far in this process and the time they took, for benchmarks that leave the
// encoding out of what they measure.
struct PngEncodeTotals {
    long long count = 0;
    double seconds = 0;
};
PngEncodeTotals PngEncodesSoFar();
std::vector<uint8_t> EncodePng(const Texture& texture);

// Whether pictures can be encoded and decoded (loading their module on the first call):
// false, with why, when the module cannot be loaded, in which case every encode throws
// ModuleError and every decode fails with its message.
bool PictureCodecsAvailable(std::string& why);

// Decodes to RGB, or RGBA when the picture has transparency. False, with why, for bytes
// that are no PNG, a damaged one or one too large.
bool DecodePng(std::span<const uint8_t> bytes, PngImage& out, std::string& why);
// The picture as a new texture (its owner destroys it); none, with why, on failure.
Texture2D* DecodePngTexture(std::span<const uint8_t> bytes, std::string& why);

}  // namespace retablo
