#include "platform/render/Png.h"

#include "platform/engine/Log.h"

#include <spng.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace retablo {
namespace {
struct CtxFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// Pictures here are mostly flat colour: a fast deflate level and the "up" filter alone
// (rows repeat each other) give files as small as trying every filter, several times faster.
constexpr int kCompressionLevel = 3;
// Chunks beyond the picture's own are not kept; a bound on them stops a hostile file from
// making the decoder hold much memory.
constexpr size_t kChunkLimit = 64u << 20;

std::string Why(int error) { return spng_strerror(error); }
}  // namespace

std::vector<uint8_t> EncodePng(std::span<const uint8_t> pixels, int width, int height, int channels) {
    if (width < 1 || height < 1 || (channels != 3 && channels != 4))
        throw std::invalid_argument("a PNG needs a size of at least 1 x 1 and 3 or 4 channels");
    const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
    if (pixels.size() != expected)
        throw std::invalid_argument("the pixel buffer's length does not fit the picture's size");
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw std::bad_alloc();
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = channels == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int error = spng_set_ihdr(ctx.get(), &ihdr);
    if (!error) error = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (error) throw std::runtime_error("PNG encoding failed: " + Why(error));
    size_t length = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) throw std::runtime_error("PNG encoding failed: " + Why(error));
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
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
    if (static_cast<long long>(ihdr.width) * ihdr.height > kPngMaxPixels) {
        why = Format("PNG picture too large: {0} x {1} pixels", ihdr.width, ihdr.height);
        return false;
    }
    spng_trns trns{};
    const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || spng_get_trns(ctx.get(), &trns) == 0;
    const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    size_t size = 0;
    error = spng_decoded_image_size(ctx.get(), fmt, &size);
    PngImage image;
    if (!error) {
        image.pixels.resize(size);
        error = spng_decode_image(ctx.get(), image.pixels.data(), size, fmt, alpha ? SPNG_DECODE_TRNS : 0);
    }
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
    std::memcpy(t.GetRawTextureData().data(), image.pixels.data(), image.pixels.size());
    return &t;
}

bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes, std::string& why) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string temp = (folder / std::string(".").append(target.filename().string()).append(".tmp")).string();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto fail = [&](int error) {
        why = std::generic_category().message(error);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    if (fd < 0) {
        why = std::generic_category().message(errno);
        return false;
    }
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) return fail(errno);
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    // The rename is durable once the folder is.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace retablo
