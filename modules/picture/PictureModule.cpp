// The module that holds every use of libspng and libjpeg-turbo: the program loads it the
// first time a picture is encoded or decoded, so that runs that make and read no picture
// never load them (nor zlib).
#include "platform/engine/Module.h"
#include "platform/render/PictureCodecs.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace retablo {
namespace {

struct CtxFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// Chunks beyond the picture's own are not kept; a bound on them stops a hostile file from
// making the decoder hold much memory.
constexpr size_t kChunkLimit = 64u << 20;

std::string Why(int error) { return spng_strerror(error); }

Ctx Decoder(const uint8_t* bytes, size_t size, int maxSide, int& error) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    spng_set_image_limits(ctx.get(), static_cast<uint32_t>(maxSide), static_cast<uint32_t>(maxSide));
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    error = spng_set_png_buffer(ctx.get(), bytes, size);
    return ctx;
}

// The decoder takes an index beyond the palette for a colour of its own; such a picture is
// damaged. Reads the indices as they are stored and checks each against the palette's size.
int CheckIndices(const uint8_t* bytes, size_t size, int maxSide, const spng_ihdr& ihdr) {
    int error = 0;
    Ctx ctx = Decoder(bytes, size, maxSide, error);
    spng_plte plte{};
    if (!error) error = spng_get_plte(ctx.get(), &plte);
    size_t length = 0;
    if (!error) error = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &length);
    if (error) return error;
    std::vector<uint8_t> packed(length);
    if ((error = spng_decode_image(ctx.get(), packed.data(), length, SPNG_FMT_PNG, 0))) return error;
    const int depth = ihdr.bit_depth;
    const size_t rowBytes = (static_cast<size_t>(ihdr.width) * depth + 7) / 8;
    for (size_t y = 0; y < ihdr.height; ++y)
        for (size_t x = 0; x < ihdr.width; ++x) {
            const size_t bit = x * depth;
            const uint8_t byte = packed[y * rowBytes + bit / 8];
            const unsigned index = (byte >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            if (index >= plte.n_entries) return SPNG_EPLTE_IDX;
        }
    return 0;
}

class Codecs final : public PictureCodecs {
public:
    bool EncodePng(const uint8_t* pixels, size_t size, int width, int height, int channels, int level,
                   std::vector<uint8_t>& out, std::string& why) override {
        Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
        if (!ctx) throw std::bad_alloc();
        spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, std::clamp(level, 0, 9));
        // Pictures here are mostly flat colour, which deflate finds repeated as it is (a
        // colour is a 3-byte pattern, a row repeats the one above): rows written unfiltered
        // come out about as small as through the "up" filter (from 12 % larger to 7 % smaller
        // on the app's screens at 1080 x 1920) and take about half as long, the filter's pass
        // over every byte gone.
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
        spng_ihdr ihdr{};
        ihdr.width = static_cast<uint32_t>(width);
        ihdr.height = static_cast<uint32_t>(height);
        ihdr.bit_depth = 8;
        ihdr.color_type = channels == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        int error = spng_set_ihdr(ctx.get(), &ihdr);
        if (!error) error = spng_encode_image(ctx.get(), pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        size_t length = 0;
        void* buffer = error ? nullptr : spng_get_png_buffer(ctx.get(), &length, &error);
        if (!buffer) {
            why = Why(error);
            return false;
        }
        std::unique_ptr<void, void (*)(void*)> owned(buffer, &std::free);
        out.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
        return true;
    }

    bool DecodePng(const uint8_t* bytes, size_t size, int maxSide, long long maxPixels, DecodedPicture& out,
                   std::string& why) override {
        int error = 0;
        Ctx ctx = Decoder(bytes, size, maxSide, error);
        spng_ihdr ihdr{};
        if (!error) error = spng_get_ihdr(ctx.get(), &ihdr);
        if (error) {
            why = "not a readable PNG picture: " + Why(error);
            return false;
        }
        if (static_cast<long long>(ihdr.width) * ihdr.height > maxPixels) {
            why = "PNG picture too large: " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) + " pixels";
            return false;
        }
        spng_trns trns{};
        const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                           ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || spng_get_trns(ctx.get(), &trns) == 0;
        const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
        size_t length = 0;
        error = spng_decoded_image_size(ctx.get(), fmt, &length);
        DecodedPicture image;
        if (!error && ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) error = CheckIndices(bytes, size, maxSide, ihdr);
        if (!error) {
            image.pixels.resize(length);
            error = spng_decode_image(ctx.get(), image.pixels.data(), length, fmt, alpha ? SPNG_DECODE_TRNS : 0);
        }
        // The rest of the file, through its end chunk, checked too: a picture cut short
        // after its data, or with a chunk whose checksum fails, is damaged.
        if (!error) error = spng_decode_chunks(ctx.get());
        if (error) {
            why = "damaged PNG picture: " + Why(error);
            return false;
        }
        image.width = static_cast<int>(ihdr.width);
        image.height = static_cast<int>(ihdr.height);
        image.channels = alpha ? 4 : 3;
        out = std::move(image);
        return true;
    }

    bool EncodeJpeg(const uint8_t* pixels, int width, int height, int channels, int quality, std::vector<uint8_t>& out,
                    std::string& why) override {
        std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), &tjDestroy);
        if (!tj) {
            why = "cannot start the encoder";
            return false;
        }
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        const int r = tjCompress2(tj.get(), pixels, width, width * channels, height, channels == 3 ? TJPF_RGB : TJPF_RGBX,
                                  &jpeg, &size, TJSAMP_420, quality, TJFLAG_FASTDCT);
        std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, &tjFree);
        if (r != 0) {
            why = tjGetErrorStr2(tj.get());
            return false;
        }
        out.assign(jpeg, jpeg + size);
        return true;
    }
};

}  // namespace
}  // namespace retablo

extern "C" RETABLO_MODULE_EXPORT retablo::PictureCodecs* retablo_picture_module(int version) {
    if (version != retablo::kPictureCodecsVersion) return nullptr;
    static retablo::Codecs codecs;
    return &codecs;
}
