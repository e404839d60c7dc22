/*
 * Makes, copies and swaps pictures in memory, and owns the ones made while the program runs.
 * Create and GetTemporary move each new texture into one process-wide store and hand out a
 * reference into it, which holds until Destroy, ReleaseTemporary or a reset takes the texture out.
 * A released render target leaves its pixel storage in a small pool in the same store, searched by
 * byte count when storage is next needed. ReadPixels copies from the active render target, so
 * SetActive has to come first. The store has no lock of its own.
 */
#include "platform/render/Texture.h"

#include "platform/engine/Reset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace retablo {
namespace {
// Storage of released render targets, kept for the next of the same size: a frame of a
// phone's screen is megabytes, which each snapshot would otherwise allocate and clear.
constexpr size_t kPooledBuffers = 6;
// The map owns each texture under its own address, so a pointer can be looked up without being
// followed. active is a Ref and owns nothing.
struct TextureStore {
    std::unordered_map<Texture*, std::unique_ptr<Texture>> live;
    Ref<RenderTexture> active;
    std::vector<LargeBytes> pool;  // the latest released last
};
// Built on the first call, so it is ready whatever order the program's static objects are set up
// in.
TextureStore& Store() {
    static TextureStore s;
    return s;
}
void ResetTextures() {
    Store().active.reset();
    Store().live.clear();
    Store().pool.clear();
}
const bool kTextureResets = RegisterReset(Service::Textures, &ResetTextures);

// Clamps, then rounds to the nearest step: 0.5 gives 127.5 and so 128, and 1.7 gives 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
}  // namespace

int BytesPerPixel(TextureFormat format) { return format == TextureFormat::RGB24 ? 3 : 4; }

Texture::Texture(std::string name, int width, int height, TextureFormat format)
    : Asset(std::move(name)), width_(0), height_(0), format_(format) {
    Resize(width, height);
}

Texture::Texture(std::string name, int width, int height, TextureFormat format, LargeBytes pixels)
    : Asset(std::move(name)), width_(std::max(1, width)), height_(std::max(1, height)), format_(format),
      pixels_(std::move(pixels)) {}

void Texture::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_) * BytesPerPixel(format_);
    if (MappedOnItsOwn(bytes)) {
        // New storage of this size is mapped for it and reads zero: black costs nothing until
        // it is drawn on, and what is drawn over whole is never cleared.
        LargeBytes fresh;
        fresh.resize(bytes);
        pixels_.swap(fresh);
    } else {
        pixels_.assign(bytes, uint8_t{0});
    }
    // Black here has alpha 1, so each fourth byte is set after the clearing. This touches the
    // whole storage, so leaving fresh memory untouched saves work for RGB24 alone.
    if (format_ == TextureFormat::RGBA32)
        for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

bool Texture::ReturnPixels(LargeBytes pixels) {
    // Empty storage marks a texture that has lent its pixels; one that still holds some refuses,
    // so they are not lost.
    if (!pixels_.empty() ||
        pixels.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_) * BytesPerPixel(format_))
        return false;
    pixels_ = std::move(pixels);
    return true;
}

Color Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 1};
    // Row turns y over: in a picture 4 rows high, y 0 is stored row 3.
    const uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel(format_);
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, format_ == TextureFormat::RGBA32 ? p[3] / 255.f : 1.f};
}

void Texture::SetPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel(format_);
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    if (format_ == TextureFormat::RGBA32) p[3] = ToByte(c.a);
}

void Texture::Keep(std::unique_ptr<Texture> t) {
    Texture* key = t.get();
    Store().live.emplace(key, std::move(t));
}

// The pointer is compared with the map's keys and not followed, so one that is not in the store is
// ignored.
void Texture::Destroy(Texture* texture) {
    if (!texture) return;
    auto& live = Store().live;
    auto it = live.find(texture);
    if (it == live.end()) return;
    // Moved out first: the texture's destructor must not run while the map is changing.
    std::unique_ptr<Texture> gone = std::move(it->second);
    live.erase(it);
}

int Texture::liveCount() { return static_cast<int>(Store().live.size()); }

Texture2D& Texture2D::Create(int width, int height, TextureFormat format, bool mipChain) {
    auto& t = Own(std::unique_ptr<Texture2D>(new Texture2D("Texture2D", width, height, format)));
    t.mipChain_ = mipChain;
    return t;
}

void Texture2D::ReadPixels(const RectInt& source, int destX, int destY) {
    const RenderTexture* src = RenderTexture::active();
    if (!src) return;
    // Clip the area to the source, moving the destination with it, then to this texture.
    int sx = source.x, sy = source.y, w = source.width, h = source.height, dx = destX, dy = destY;
    // Cuts len so that a stays within 0 to limitA, moving b along: a = -2, b = 5, len = 10 becomes
    // a = 0, b = 7, len = 8. len may fall to zero or below, which is tested after the four calls.
    auto clip = [](int& a, int& b, int& len, int limitA) {
        if (a < 0) { b -= a; len += a; a = 0; }
        if (a + len > limitA) len = limitA - a;
    };
    clip(sx, dx, w, src->width());
    clip(sy, dy, h, src->height());
    // Now the destination leads: one of -3 becomes 0, and the source starts 3 pixels further in,
    // with 3 fewer to copy.
    clip(dx, sx, w, width());
    clip(dy, sy, h, height());
    if (w <= 0 || h <= 0) return;
    const int inBpp = BytesPerPixel(src->format()), outBpp = BytesPerPixel(format());
    for (int row = 0; row < h; ++row) {
        const uint8_t* in = src->Row(sy + row) + static_cast<size_t>(sx) * inBpp;
        uint8_t* out = Row(dy + row) + static_cast<size_t>(dx) * outBpp;
        if (inBpp == outBpp) {
            std::memcpy(out, in, static_cast<size_t>(w) * inBpp);
            continue;
        }
        for (int i = 0; i < w; ++i, in += inBpp, out += outBpp) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            if (outBpp == 4) out[3] = 255;
        }
    }
}

RenderTexture& RenderTexture::GetTemporary(int width, int height, int depthBuffer) {
    width = std::max(1, width);
    height = std::max(1, height);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * BytesPerPixel(TextureFormat::RGB24);
    auto& pool = Store().pool;
    // Searched from the back, so the storage released last is used first.
    auto reused = std::find_if(pool.rbegin(), pool.rend(), [&](const LargeBytes& b) { return b.size() == bytes; });
    std::unique_ptr<RenderTexture> made;
    if (reused != pool.rend()) {
        LargeBytes pixels = std::move(*reused);
        // base() of a reverse iterator points one past its element, so the iterator is stepped
        // once to erase the element found.
        pool.erase(std::next(reused).base());
        made.reset(new RenderTexture("RenderTexture", width, height, TextureFormat::RGB24, std::move(pixels)));
    } else {
        made.reset(new RenderTexture("RenderTexture", width, height, TextureFormat::RGB24));
    }
    auto& t = Own(std::move(made));
    t.depth_ = depthBuffer;
    return t;
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
    // Tested before the pool is touched, so releasing a texture that is already gone adds no
    // buffer.
    if (!texture || !Store().live.contains(texture)) return;
    auto& pool = Store().pool;
    // With six buffers kept, the oldest, at the front, makes room for the new one.
    if (pool.size() == kPooledBuffers) pool.erase(pool.begin());
    // Taken before Destroy, which would free the storage with the texture.
    pool.push_back(texture->TakePixels());
    Destroy(texture);
}

LargeBytes RenderTexture::TakeReleasedStorage(size_t bytes) {
    auto& pool = Store().pool;
    auto kept = std::find_if(pool.rbegin(), pool.rend(), [&](const LargeBytes& b) { return b.size() == bytes; });
    if (kept == pool.rend()) return {};
    LargeBytes storage = std::move(*kept);
    pool.erase(std::next(kept).base());
    return storage;
}

bool RenderTexture::Swap(RenderTexture& a, RenderTexture& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format()) return false;
    // Just the storage changes hands: each target keeps its name, its depth and the Refs to it.
    a.SwapPixels(b);
    return true;
}

RenderTexture* RenderTexture::active() { return Store().active.get(); }
void RenderTexture::SetActive(RenderTexture* texture) { Store().active = Ref<RenderTexture>(texture); }

}  // namespace retablo
