// Fuzzes the PNG decoder as map previews meet it: whatever decodes must hold exactly its
// pixels and survive encoding and decoding again unchanged.
#include "platform/render/Png.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The decoder lives in the picture module: loaded here, before the first input, so that its
// coverage counts from the start and a module that cannot load stops the run at once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string why;
    if (!retablo::PictureCodecsAvailable(why)) {
        std::fprintf(stderr, "png_decode: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    retablo::PngImage image;
    std::string why;
    if (!retablo::DecodePng({data, size}, image, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) std::abort();
    retablo::PngImage again;
    if (!retablo::DecodePng(retablo::EncodePng(image.pixels, image.width, image.height, image.channels), again, why))
        std::abort();
    if (again.pixels != image.pixels || again.channels != image.channels) std::abort();
    return 0;
}
