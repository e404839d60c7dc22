#pragma once
// What the program asks of the PNG and JPEG libraries (libspng, libjpeg-turbo), behind the
// interface of the module that holds every use of them (libretablo_picture.so, loaded the
// first time a picture is encoded or decoded: see platform/engine/Module.h). Only this
// header is shared between the two; it must stay plain C++ so both sides agree on it (bump
// kPictureCodecsVersion with any change).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace retablo {

inline constexpr int kPictureCodecsVersion = 1;

struct DecodedPicture {
    int width = 0, height = 0;
    int channels = 3;  // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;
};

class PictureCodecs {
public:
    // Tightly packed 8-bit RGB (3) or RGBA (4) rows from the top down, their sizes already
    // checked against each other. False, with why, when the library fails.
    virtual bool EncodePng(const uint8_t* pixels, size_t size, int width, int height, int channels, int level,
                           std::vector<uint8_t>& out, std::string& why) = 0;
    // Decodes to RGB, or RGBA when the picture has transparency, refusing from its header a
    // picture wider or taller than maxSide or of more than maxPixels. False, with why
    // (the whole message), for bytes that are no PNG, a damaged one or one too large.
    virtual bool DecodePng(const uint8_t* bytes, size_t size, int maxSide, long long maxPixels, DecodedPicture& out,
                           std::string& why) = 0;
    // The alpha of RGBA pixels is dropped.
    virtual bool EncodeJpeg(const uint8_t* pixels, int width, int height, int channels, int quality,
                            std::vector<uint8_t>& out, std::string& why) = 0;

protected:
    ~PictureCodecs() = default;
};

// The module, loaded on first call; throws ModuleError when it cannot be loaded.
PictureCodecs& LoadPictureCodecs();

}  // namespace retablo
