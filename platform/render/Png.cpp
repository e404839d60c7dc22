/*
 * Turns 8-bit RGB or RGBA rows into PNG bytes and back through libspng, one context per call. The
 * encode overloads all end in the one that takes a level, which also adds to process-wide totals
 * of count and time. Decoding works in stages: the header and its limits first, then for palette
 * pictures a separate pass over the indices, then the pixels, then the remaining chunks. The
 * caller's picture is replaced only once every stage has passed.
 */
#include "platform/render/Png.h"

#include "platform/engine/Log.h"

#include <spng.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace retablo {
namespace {
// Lets Ctx free the context on each way out, early returns and exceptions included.
struct CtxFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// Pictures here are mostly flat colour: the "up" filter alone (rows repeat each other)
// gives files as small as trying every filter, several times faster.
// Chunks beyond the picture's own are not kept; a bound on them stops a hostile file from
// making the decoder hold much memory.
constexpr size_t kChunkLimit = 64u << 20;

std::string Why(int error) { return spng_strerror(error); }

// The decoder takes an index beyond the palette for a colour of its own; such a picture is
// damaged. Reads the indices as they are stored and checks each against the palette's size.
int CheckIndices(std::span<const uint8_t> bytes, const spng_ihdr& ihdr) {
    // A context of its own, because reading the stored indices uses up the one decode a context
    // gives; DecodePng's context stays ready for the colour decode. The limits are set again since
    // they belong to a context.
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    spng_set_image_limits(ctx.get(), kPngMaxSide, kPngMaxSide);
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    int error = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_plte plte{};
    if (!error) error = spng_get_plte(ctx.get(), &plte);
    size_t size = 0;
    if (!error) error = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size);
    if (error) return error;
    std::vector<uint8_t> packed(size);
    if ((error = spng_decode_image(ctx.get(), packed.data(), size, SPNG_FMT_PNG, 0))) return error;
    const int depth = ihdr.bit_depth;
    // Rows start on a whole byte, so the bits are rounded up: 5 pixels at 2 bits are 10 bits,
    // hence 2 bytes.
    const size_t rowBytes = (static_cast<size_t>(ihdr.width) * depth + 7) / 8;
    for (size_t y = 0; y < ihdr.height; ++y)
        for (size_t x = 0; x < ihdr.width; ++x) {
            const size_t bit = x * depth;
            const uint8_t byte = packed[y * rowBytes + bit / 8];
            // The leftmost pixel sits in a byte's highest bits. At depth 2, x = 5 gives bit 10:
            // byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3. At depth 8 the shift is 0
            // and the mask keeps the whole byte.
            const unsigned index = (byte >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            if (index >= plte.n_entries) return SPNG_EPLTE_IDX;
        }
    return 0;
}

// Shared by all threads that encode, hence atomic; they only ever grow.
std::atomic<long long> encodes{0}, encodeNanoseconds{0};
}  // namespace

// Two separate loads: the pair belongs together only while no encode is finishing on another
// thread.
PngEncodeTotals PngEncodesSoFar() { return {encodes.load(), static_cast<double>(encodeNanoseconds.load()) * 1e-9}; }

std::vector<uint8_t> EncodePng(std::span<const uint8_t> pixels, int width, int height, int channels) {
    return EncodePng(pixels, width, height, channels, kPngCompressionLevel);
}

std::vector<uint8_t> EncodePng(std::span<const uint8_t> pixels, int width, int height, int channels, int level) {
    const auto started = std::chrono::steady_clock::now();
    struct Count {
        std::chrono::steady_clock::time_point started;
        // Runs on every exit, a throw included. Relaxed order is enough, as the totals guard no
        // other data.
        ~Count() {
            encodes.fetch_add(1, std::memory_order_relaxed);
            encodeNanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - started).count(),
                                        std::memory_order_relaxed);
        }
    } count{started};
    // Must come before the casts below, where a negative size would turn into a huge unsigned one.
    if (width < 1 || height < 1 || (channels != 3 && channels != 4))
        throw std::invalid_argument("a PNG needs a size of at least 1 x 1 and 3 or 4 channels");
    // Widened before multiplying: 30000 x 30000 x 3 is 2.7 billion, beyond a 32-bit int.
    const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
    if (pixels.size() != expected)
        throw std::invalid_argument("the pixel buffer's length does not fit the picture's size");
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw std::bad_alloc();
    // Has to be set before encoding starts; without it there is no buffer for spng_get_png_buffer
    // to hand over.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // A level out of range is brought to the nearest end, not refused: 12 encodes as 9.
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, std::clamp(level, 0, 9));
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = channels == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int error = spng_set_ihdr(ctx.get(), &ihdr);
    // SPNG_FMT_PNG means the pixels are already laid out as the header says, so nothing is
    // converted. Finalizing writes the end chunk that completes the file.
    if (!error) error = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (error) throw std::runtime_error("PNG encoding failed: " + Why(error));
    size_t length = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) throw std::runtime_error("PNG encoding failed: " + Why(error));
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    // The library passes ownership of its malloc'd buffer to the caller, so freeing the context
    // does not release it.
    std::free(buffer);
    return out;
}

std::vector<uint8_t> EncodePng(const Texture& texture) {
    return EncodePng(texture.GetRawTextureData(), texture.width(), texture.height(), BytesPerPixel(texture.format()));
}

bool DecodePng(std::span<const uint8_t> bytes, PngImage& out, std::string& why) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    spng_set_image_limits(ctx.get(), kPngMaxSide, kPngMaxSide);
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    int error = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (!error) error = spng_get_ihdr(ctx.get(), &ihdr);
    if (error) {
        why = "not a readable PNG picture: " + Why(error);
        return false;
    }
    // The side limit alone would let 16384 x 16384 through, 268 million pixels. 8000 x 5000,
    // exactly 40 million, is still accepted.
    if (static_cast<long long>(ihdr.width) * ihdr.height > kPngMaxPixels) {
        why = Format("PNG picture too large: {0} x {1} pixels", ihdr.width, ihdr.height);
        return false;
    }
    spng_trns trns{};
    // Transparency comes from an alpha channel or from a tRNS chunk, which grey, RGB and palette
    // pictures may carry. The chunk is looked up only when the colour type has no alpha.
    const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || spng_get_trns(ctx.get(), &trns) == 0;
    const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    size_t size = 0;
    error = spng_decoded_image_size(ctx.get(), fmt, &size);
    PngImage image;
    // Done before the pixel buffer is allocated; palette pictures are therefore decoded twice.
    if (!error && ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) error = CheckIndices(bytes, ihdr);
    if (!error) {
        image.pixels.resize(size);
        error = spng_decode_image(ctx.get(), image.pixels.data(), size, fmt, alpha ? SPNG_DECODE_TRNS : 0);
    }
    // The rest of the file, through its end chunk, checked too: a picture cut short after its
    // data, or with a chunk whose checksum fails, is damaged.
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

Texture2D* DecodePngTexture(std::span<const uint8_t> bytes, std::string& why) {
    PngImage image;
    if (!DecodePng(bytes, image, why)) return nullptr;
    Texture2D& t = Texture2D::Create(image.width, image.height,
                                     image.channels == 3 ? TextureFormat::RGB24 : TextureFormat::RGBA32);
    // Relies on the texture's rows being packed without padding, in the same channel order as the
    // decoded picture.
    std::memcpy(t.GetRawTextureData().data(), image.pixels.data(), image.pixels.size());
    return &t;
}

}  // namespace retablo
