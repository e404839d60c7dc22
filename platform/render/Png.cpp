/*
 * Encodes pixels as PNG and decodes PNG bytes, using a codec module that is loaded when first
 * needed. The other EncodePng overloads end in the one that takes a level, which checks the sizes,
 * may try the flat coder, and otherwise calls the module. Encoding reports failure by throwing,
 * decoding by false or null with a reason. Two atomic counters gather the number of encodes and
 * their time.
 */
#include "platform/render/Png.h"

#include "platform/engine/Module.h"
#include "platform/render/FlatPng.h"
#include "platform/render/PictureCodecs.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace retablo {

PictureCodecs& LoadPictureCodecs() {
    // A local static is built once even if threads race to the first call; if its constructor
    // throws, the next call tries again.
    static Module module("libretablo_picture.so", "retablo_picture_module", kPictureCodecsVersion);
    return module.Interface<PictureCodecs>();
}

bool PictureCodecsAvailable(std::string& why) {
    try {
        LoadPictureCodecs();
        return true;
    } catch (const ModuleError& e) {
        why = e.what();
        return false;
    }
}

namespace {
std::atomic<long long> encodes{0}, encodeNanoseconds{0};
}  // namespace

// The two counters are read one after the other, so a call made while an encode finishes may see
// its count without its time.
PngEncodeTotals PngEncodesSoFar() { return {encodes.load(), static_cast<double>(encodeNanoseconds.load()) * 1e-9}; }

std::vector<uint8_t> EncodePng(std::span<const uint8_t> pixels, int width, int height, int channels) {
    return EncodePng(pixels, width, height, channels, kPngCompressionLevel);
}

std::vector<uint8_t> EncodePng(std::span<const uint8_t> pixels, int width, int height, int channels, int level) {
    const auto started = std::chrono::steady_clock::now();
    // Counting in a destructor covers every way out, so encodes that throw, even for bad
    // arguments, are counted too.
    struct Count {
        std::chrono::steady_clock::time_point started;
        ~Count() {
            encodes.fetch_add(1, std::memory_order_relaxed);
            encodeNanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - started).count(),
                                        std::memory_order_relaxed);
        }
    } count{started};
    if (width < 1 || height < 1 || (channels != 3 && channels != 4))
        throw std::invalid_argument("a PNG needs a size of at least 1 x 1 and 3 or 4 channels");
    // Widened before multiplying, since the product can pass an int: 30000 x 30000 x 4 is 3.6
    // billion.
    const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
    if (pixels.size() != expected)
        throw std::invalid_argument("the pixel buffer's length does not fit the picture's size");
    // Level 0 skips the flat coder. An empty result means it declined the picture, which then goes
    // to the module at the same level.
    if (level >= 1 && level <= kPngFlatCoderLevel) {
        std::vector<uint8_t> flat = EncodeFlatPng(pixels.data(), width, height, channels);
        if (!flat.empty()) return flat;
    }
    std::vector<uint8_t> out;
    std::string why;
    if (!LoadPictureCodecs().EncodePng(pixels.data(), pixels.size(), width, height, channels, level, out, why))
        throw std::runtime_error("PNG encoding failed: " + why);
    return out;
}

std::vector<uint8_t> EncodePng(const Texture& texture) {
    return EncodePng(texture.GetRawTextureData(), texture.width(), texture.height(), BytesPerPixel(texture.format()));
}

// A module that cannot be loaded becomes an ordinary false with its message, and out is written
// only on success.
bool DecodePng(std::span<const uint8_t> bytes, PngImage& out, std::string& why) {
    DecodedPicture picture;
    try {
        if (!LoadPictureCodecs().DecodePng(bytes.data(), bytes.size(), kPngMaxSide, kPngMaxPixels, picture, why))
            return false;
    } catch (const ModuleError& e) {
        why = e.what();
        return false;
    }
    out.width = picture.width;
    out.height = picture.height;
    out.channels = picture.channels;
    out.pixels = std::move(picture.pixels);
    return true;
}

Texture2D* DecodePngTexture(std::span<const uint8_t> bytes, std::string& why) {
    PngImage image;
    if (!DecodePng(bytes, image, why)) return nullptr;
    // Created only after decoding succeeds, so a failure leaves no texture behind. The format
    // follows the channel count, so that the bytes per pixel match the copy below.
    Texture2D& t = Texture2D::Create(image.width, image.height,
                                     image.channels == 3 ? TextureFormat::RGB24 : TextureFormat::RGBA32);
    std::memcpy(t.GetRawTextureData().data(), image.pixels.data(), image.pixels.size());
    return &t;
}

}  // namespace retablo
