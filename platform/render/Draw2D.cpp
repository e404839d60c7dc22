/*
 * Draws flat shapes, pictures and glyph masks straight into the bytes of a texture or a layer, on
 * the CPU. Rectangles and triangles come in screen terms (y up); Pixels turns them into a
 * half-open span of columns and rows (rows down) already cut to the clip, and the loops then blend
 * over that span, in floats through Blend or in integers where many pixels are alike or small.
 * Turned content takes two passes: Layer::Reset, a Painter on that layer, then Compose onto the
 * final picture. What a layer holds is premultiplied by alpha, while textures and source pictures
 * are taken as straight colour. DrawArt also keeps resampled copies per thread, which a shared
 * generation counter makes stale.
 */
#include "platform/render/Draw2D.h"

#include <glm/mat2x2.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace retablo {
namespace {

// A pixel index from a coordinate that may be anything a layout gives (huge, or no number).
int Index(double v, int lo, int hi) {
    // Written as negated comparisons so that NaN, which fails each of them, ends at lo. Clamping
    // comes before the cast because converting a double beyond int's range is undefined.
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return static_cast<int>(v);
}

// Colours pass through here before they are scaled to bytes, as a value outside 0 to 1 would not
// fit in a uint8_t.
float Unit(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace

// Holds a bare pointer into the texture's bytes, so the painter must not outlive them or any
// change of the texture's storage. Rows are stepped by the texture's stride, which need not be
// width times bytes per pixel.
Painter::Painter(Texture& target)
    : pixels_(target.GetRawTextureData().data()),
      width_(target.width()),
      height_(target.height()),
      bpp_(BytesPerPixel(target.format())),
      stride_(static_cast<size_t>(target.stride())),
      clip_{0, 0, static_cast<float>(target.width()), static_cast<float>(target.height())} {}

// Reset before making a Painter on the layer: assign may move the storage and the size may change,
// while a painter keeps the pointer and size it was built with.
void Layer::Reset(int w, int h) {
    // Negative sizes become 0, which leaves no pixels rather than a huge count once cast to
    // size_t.
    width = std::max(0, w);
    height = std::max(0, h);
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

// Layer rows are tightly packed, so the stride is just four bytes a pixel. Setting layer_ is what
// makes the blending methods accumulate alpha instead of writing 255.
Painter::Painter(Layer& target)
    : pixels_(target.rgba.data()),
      width_(target.width),
      height_(target.height),
      bpp_(4),
      stride_(static_cast<size_t>(target.width) * 4),
      clip_{0, 0, static_cast<float>(target.width), static_cast<float>(target.height)},
      layer_(true) {}

// Starts again from the whole picture, so a clip can be widened this way, yet never beyond the
// picture's bounds. The pixel loops do no bounds checks of their own and rely on that.
void Painter::SetClip(const ScreenRect& clip) {
    clip_ = {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    IntersectClip(clip);
}

void Painter::IntersectClip(const ScreenRect& r) {
    const float x0 = std::max(clip_.x, r.x), y0 = std::max(clip_.y, r.y);
    const float x1 = std::min(clip_.right(), r.right()), y1 = std::min(clip_.top(), r.top());
    // NaN sizes end up empty as well.
    clip_ = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    // A clip empty in one direction is empty in both. As all zeros it gives empty spans, and
    // further narrowing keeps it empty.
    if (!(clip_.width > 0) || !(clip_.height > 0)) clip_ = {0, 0, 0, 0};
}

Painter::Span Painter::Pixels(const ScreenRect& r) const { return Within(r, clip_); }

// Both ends are rounded by the same rule, so two rectangles that share an edge neither overlap nor
// leave a gap. In a picture 100 high, y 10 and height 20 give rows ceil(69.5) = 70 up to, not
// including, ceil(89.5) = 90.
Painter::Span Painter::Within(const ScreenRect& r, const ScreenRect& bounds) const {
    const float x0 = std::max(r.x, bounds.x), x1 = std::min(r.right(), bounds.right());
    const float y0 = std::max(r.y, bounds.y), y1 = std::min(r.top(), bounds.top());
    // Pixels whose centres lie inside; screen y up becomes rows down.
    return {Index(std::ceil(x0 - 0.5f), 0, width_), Index(std::ceil(height_ - y1 - 0.5f), 0, height_),
            Index(std::ceil(x1 - 0.5f), 0, width_), Index(std::ceil(height_ - y0 - 0.5f), 0, height_)};
}

// Takes straight colour, each channel already within 0 to 1. The colour is multiplied by alpha as
// it is added, so on a layer the result is premultiplied: white at 0.5 over a clear pixel leaves
// 128 in the colour and 128 in the alpha.
void Painter::Blend(uint8_t* p, float r, float g, float b, float a) const {
    if (a <= 0) return;
    if (a >= 1) {
        p[0] = static_cast<uint8_t>(r * 255.f + 0.5f);
        p[1] = static_cast<uint8_t>(g * 255.f + 0.5f);
        p[2] = static_cast<uint8_t>(b * 255.f + 0.5f);
    } else {
        const float k = 1 - a;
        p[0] = static_cast<uint8_t>(p[0] * k + r * a * 255.f + 0.5f);
        p[1] = static_cast<uint8_t>(p[1] * k + g * a * 255.f + 0.5f);
        p[2] = static_cast<uint8_t>(p[2] * k + b * a * 255.f + 0.5f);
        if (layer_) {
            p[3] = static_cast<uint8_t>(p[3] * k + a * 255.f + 0.5f);
            return;
        }
    }
    // Reached by opaque pixels of either target and by partial ones on a texture; a partial pixel
    // on a layer has returned above with its accumulated alpha.
    if (bpp_ == 4) p[3] = 255;
}

// Square fills take a pixel whole or not at all, by its centre; smoothing happens only in the rows
// of rounded corners. Those rows are split into two ends and a middle, and the rest goes through
// the integer run.
void Painter::Fill(const ScreenRect& rect, const Color& c, float radius) {
    const Span s = Pixels(rect);
    if (s.x0 >= s.x1 || s.y0 >= s.y1) return;
    const float r = Unit(c.r), g = Unit(c.g), b = Unit(c.b), a = Unit(c.a);
    // The radius is held to half the shorter side, so opposite corners meet at most. The
    // empty-span return above has to come first: with a negative size the upper limit would be
    // below 0, which std::clamp does not allow.
    radius = std::clamp(radius, 0.f, std::min(rect.width, rect.height) * 0.5f);
    if (!(radius >= 0.5f)) radius = 0;
    // Rows in screen terms for the corner test: the rectangle's edges in picture pixels.
    const float left = rect.x, right = rect.right(), top = height_ - rect.top(), bottom = height_ - rect.y;
    // A run of whole cover blends in integers: the same colour over every pixel of it.
    const int a8 = static_cast<int>(a * 256.f + 0.5f);
    // Colour out of 255 times alpha out of 256, so a shift by 8 brings it back to a byte. White at
    // alpha 0.5 is 255 * 128 = 32640; over black that gives (32640 + 128) >> 8 = 128. At full
    // alpha the shift returns the colour exactly.
    const int cr = static_cast<int>(r * 255.f + 0.5f) * a8, cg = static_cast<int>(g * 255.f + 0.5f) * a8,
              cb = static_cast<int>(b * 255.f + 0.5f) * a8;
    // On an RGB picture a run is bytes in a pattern of three: laid out once, the colour is
    // then copied or mixed byte by byte, which the compiler does many at a time.
    static thread_local std::vector<uint8_t> solid;
    // Scratch rows kept per thread and only ever grown. Their contents belong to the current call,
    // which lays out the first n entries anew before any run reads them.
    static thread_local std::vector<uint32_t> mixed;
    const bool rgb = bpp_ == 3;
    if (rgb) {
        // As long as the whole span, the longest run there can be. Each run starts on a pixel, so
        // reading the pattern from its beginning always puts red on red.
        const size_t n = static_cast<size_t>(s.x1 - s.x0) * 3;
        const int parts[3] = {cr, cg, cb};
        if (a8 >= 256) {
            if (solid.size() < n) solid.resize(n);
            for (size_t i = 0; i < n; ++i) solid[i] = static_cast<uint8_t>(parts[i % 3] >> 8);
        } else {
            if (mixed.size() < n) mixed.resize(n);
            // The 128 that rounds to nearest is added here once, so the mixing loop only
            // multiplies, adds and shifts.
            for (size_t i = 0; i < n; ++i) mixed[i] = static_cast<uint32_t>(parts[i % 3] + 128);
        }
    }
    auto run = [&](uint8_t* row, int from, int to) {
        uint8_t* p = row + static_cast<size_t>(from) * bpp_;
        if (rgb && from < to) {
            const size_t n = static_cast<size_t>(to - from) * 3;
            if (a8 >= 256) {
                std::memcpy(p, solid.data(), n);
                return;
            }
            const uint32_t keep = static_cast<uint32_t>(256 - a8);
            const uint32_t* m = mixed.data();
            for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((p[i] * keep + m[i]) >> 8);
            return;
        }
        if (a8 >= 256) {
            for (int x = from; x < to; ++x, p += bpp_) {
                p[0] = static_cast<uint8_t>(cr >> 8);
                p[1] = static_cast<uint8_t>(cg >> 8);
                p[2] = static_cast<uint8_t>(cb >> 8);
                if (bpp_ == 4) p[3] = 255;
            }
            return;
        }
        const int keep = 256 - a8;
        for (int x = from; x < to; ++x, p += bpp_) {
            p[0] = static_cast<uint8_t>((p[0] * keep + cr + 128) >> 8);
            p[1] = static_cast<uint8_t>((p[1] * keep + cg + 128) >> 8);
            p[2] = static_cast<uint8_t>((p[2] * keep + cb + 128) >> 8);
            // On a layer, alpha is mixed like a colour channel whose source value is 255, which
            // keeps it in step with the premultiplied colours.
            if (layer_) p[3] = static_cast<uint8_t>((p[3] * keep + 255 * a8 + 128) >> 8);
            else if (bpp_ == 4) p[3] = 255;
        }
    };
    for (int y = s.y0; y < s.y1; ++y) {
        uint8_t* row = pixels_ + stride_ * static_cast<size_t>(y);
        const float py = y + 0.5f;
        // How far the row's centre lies beyond the line through the corner circles' centres, 0 in
        // the rows between the corner bands. With top 10 and radius 8, row 10 has its centre at
        // 10.5, so dy is 18 - 10.5 = 7.5.
        const float dy = radius > 0 ? std::max({top + radius - py, py - (bottom - radius), 0.f}) : 0;
        if (dy <= 0) {
            run(row, s.x0, s.x1);
            continue;
        }
        // In a corner band: the rounded ends pixel by pixel, the middle as a run.
        const int inner0 = std::clamp(static_cast<int>(std::ceil(left + radius - 0.5f)), s.x0, s.x1);
        // One past the last pixel whose centre is not in the right corner's columns. The lower
        // limit inner0 keeps the middle from having negative length when the corners meet or the
        // clip cuts them off.
        const int inner1 = std::clamp(static_cast<int>(std::floor(right - radius - 0.5f)) + 1, inner0, s.x1);
        auto edge = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                const float px = x + 0.5f;
                const float dx = std::max({left + radius - px, px - (right - radius), 0.f});
                // Cover falls from 1 to 0 over one pixel across the outline: a centre exactly on
                // the arc gets 0.5. Between the corners only the distance to the straight edge
                // counts.
                const float cover = dx > 0 ? Unit(radius + 0.5f - std::sqrt(dx * dx + dy * dy)) : Unit(radius + 0.5f - dy);
                Blend(row + static_cast<size_t>(x) * bpp_, r, g, b, a * cover);
            }
        };
        edge(s.x0, inner0);
        // The outermost row may be only partly covered by a rectangle at a fractional height, and
        // then its middle is blended with that cover too. With radius 8 and dy 7.8, the cover is
        // 0.7. The three stretches do not overlap, so no pixel is blended twice.
        if (Unit(radius + 0.5f - dy) >= 1) run(row, inner0, inner1);
        else edge(inner0, inner1);
        edge(inner1, s.x1);
    }
}

// The side strips leave out the corners, which the lower and upper strips already cover;
// overlapping them would darken a translucent border there. A 10 by 6 rectangle with width 2 gets
// two 10 by 2 strips and two 2 by 2 ones.
void Painter::Border(const ScreenRect& rect, const Color& c, float w) {
    w = std::min({w, rect.width * 0.5f, rect.height * 0.5f});
    if (!(w > 0)) return;
    Fill({rect.x, rect.y, rect.width, w}, c);
    Fill({rect.x, rect.top() - w, rect.width, w}, c);
    Fill({rect.x, rect.y + w, w, rect.height - 2 * w}, c);
    Fill({rect.right() - w, rect.y + w, w, rect.height - 2 * w}, c);
}

// sample(x, y, out) must write four channels, 0 to 1 with straight alpha, for a texel column and
// row counted from the top; it is only asked for texels inside sw by sh. Positions are worked out
// from the rectangle, not the clip, so a narrower clip cuts the picture without shifting it.
template <class Sample>
void Painter::Stretch(const ScreenRect& rect, int sw, int sh, const Color& tint, Sample sample) {
    const Span s = Pixels(rect);
    if (s.x0 >= s.x1 || s.y0 >= s.y1 || sw <= 0 || sh <= 0 || !(rect.width > 0) || !(rect.height > 0)) return;
    const float tr = Unit(tint.r), tg = Unit(tint.g), tb = Unit(tint.b), ta = Unit(tint.a);
    const float kx = sw / rect.width, ky = sh / rect.height;
    const float top = height_ - rect.top();
    // Bilinear sampling, source texel centres at half-integers.
    std::vector<int> sx0(static_cast<size_t>(s.x1 - s.x0)), sx1(sx0.size());
    std::vector<float> fx(sx0.size());
    for (int x = s.x0; x < s.x1; ++x) {
        // Two texels over four pixels give kx 0.5: pixel 1 lands on 1.5 * 0.5 - 0.5 = 0.25, three
        // quarters texel 0 and one quarter texel 1. Pixel 0 would land on -0.25 and is held at 0,
        // so the border texel repeats outwards.
        const float u = std::clamp((x + 0.5f - rect.x) * kx - 0.5f, 0.f, static_cast<float>(sw - 1));
        const int i = static_cast<int>(u);
        sx0[x - s.x0] = i;
        sx1[x - s.x0] = std::min(i + 1, sw - 1);
        fx[x - s.x0] = u - i;
    }
    for (int y = s.y0; y < s.y1; ++y) {
        const float v = std::clamp((y + 0.5f - top) * ky - 0.5f, 0.f, static_cast<float>(sh - 1));
        const int j0 = static_cast<int>(v), j1 = std::min(j0 + 1, sh - 1);
        const float fy = v - j0;
        uint8_t* row = pixels_ + stride_ * static_cast<size_t>(y);
        for (int x = s.x0; x < s.x1; ++x) {
            const size_t k = static_cast<size_t>(x - s.x0);
            float px[4], q[4][4];
            sample(sx0[k], j0, q[0]);
            sample(sx1[k], j0, q[1]);
            sample(sx0[k], j1, q[2]);
            sample(sx1[k], j1, q[3]);
            for (int c = 0; c < 4; ++c) {
                const float top2 = q[0][c] + (q[1][c] - q[0][c]) * fx[k];
                const float bottom2 = q[2][c] + (q[3][c] - q[2][c]) * fx[k];
                px[c] = top2 + (bottom2 - top2) * fy;
            }
            Blend(row + static_cast<size_t>(x) * bpp_, px[0] * tr, px[1] * tg, px[2] * tb, px[3] * ta);
        }
    }
}

void Painter::Draw(const ScreenRect& rect, const RgbaImage& p, const Color& tint) {
    // A picture whose bytes fall short of its stated size is not drawn, since the sampler reads by
    // width and height alone.
    if (p.rgba.size() < static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4) return;
    Draw(rect, p.rgba.data(), p.width, p.height, tint);
}

namespace {

// Art resampled to the rectangles it was drawn in, kept until the art is read anew (which
// frees the pictures and may make others where they were).
std::atomic<uint64_t> artGeneration{0};

// Everything the resampled bytes depend on. Positions are compared exactly, as a shift by part of
// a pixel samples differently, and the target's size matters because it cuts the span and flips
// the rows. The picture is known by address only, so changed contents go unnoticed until
// ForgetResampledArt. Tint and clip are absent because they are applied when the copy is drawn.
struct ResampleKey {
    const RgbaImage* picture;
    float x, y, width, height;
    int pictureHeight, pictureWidth;
    bool operator==(const ResampleKey&) const = default;
};
// Collisions cost only time, as the map still compares whole keys.
struct ResampleKeyHash {
    size_t operator()(const ResampleKey& k) const {
        size_t h = std::hash<const void*>()(k.picture);
        for (float f : {k.x, k.y, k.width, k.height}) h = h * 1000003u ^ std::hash<float>()(f);
        return h * 1000003u ^ static_cast<size_t>(k.pictureHeight) << 16 ^ static_cast<size_t>(k.pictureWidth);
    }
};
struct Resampled {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // picture pixels, rows down, half-open
    std::vector<uint8_t> rgba;           // straight alpha
};
// The starting generation is the largest uint64_t, unlike the counter's 0, so a thread's first use
// sets the cache up. bytes counts only the stored pixels.
struct ResampleCache {
    uint64_t generation = ~uint64_t{0};
    size_t bytes = 0;
    std::unordered_map<ResampleKey, Resampled, ResampleKeyHash> entries;
};
// Enough for every icon of a few screens at several sizes.
constexpr size_t kResampledBytes = 32u << 20;

}  // namespace

// Only moves the counter on; no other thread's cache is touched from here, which is why the caches
// need no lock.
void ForgetResampledArt() { ++artGeneration; }

// Resamples once per key, then blends the stored copy in integers with the current tint and clip.
// The arithmetic differs slightly from Stretch, which works in floats.
void Painter::DrawArt(const ScreenRect& rect, const RgbaImage& picture, const Color& tint) {
    const int sw = picture.width, sh = picture.height;
    if (sw <= 0 || sh <= 0 || picture.rgba.size() < static_cast<size_t>(sw) * static_cast<size_t>(sh) * 4) return;
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    static thread_local ResampleCache cache;
    if (const uint64_t now = artGeneration.load(); cache.generation != now) {
        cache = ResampleCache{};
        cache.generation = now;
    }
    const ResampleKey key{&picture, rect.x, rect.y, rect.width, rect.height, height_, width_};
    auto it = cache.entries.find(key);
    if (it == cache.entries.end()) {
        // The whole rectangle on the picture, whatever the clip: the next clip may differ.
        const Span whole = Within(rect, {0, 0, static_cast<float>(width_), static_cast<float>(height_)});
        if (whole.x0 >= whole.x1 || whole.y0 >= whole.y1) return;
        Resampled r{whole.x0, whole.y0, whole.x1, whole.y1, {}};
        const size_t n = static_cast<size_t>(r.x1 - r.x0) * static_cast<size_t>(r.y1 - r.y0) * 4;
        // A copy larger than the whole allowance is drawn directly and not kept. At four bytes a
        // pixel the limit is 8388608 pixels, so 4096 by 2048 still just fits.
        if (n > kResampledBytes) return Draw(rect, picture.rgba.data(), sw, sh, tint);
        // When the new copy would not fit, all the old ones go at once. This has to happen before
        // the insertion, so that the iterator taken below stays valid for the drawing.
        if (cache.bytes + n > kResampledBytes) {
            cache.entries.clear();
            cache.bytes = 0;
        }
        r.rgba.resize(n);
        // Bilinear, texel centres at half-integers, as Stretch samples.
        const float kx = sw / rect.width, ky = sh / rect.height, top = height_ - rect.top();
        const uint8_t* src = picture.rgba.data();
        uint8_t* out = r.rgba.data();
        for (int y = r.y0; y < r.y1; ++y) {
            const float v = std::clamp((y + 0.5f - top) * ky - 0.5f, 0.f, static_cast<float>(sh - 1));
            const int j0 = static_cast<int>(v), j1 = std::min(j0 + 1, sh - 1);
            const float fy = v - j0;
            for (int x = r.x0; x < r.x1; ++x, out += 4) {
                const float u = std::clamp((x + 0.5f - rect.x) * kx - 0.5f, 0.f, static_cast<float>(sw - 1));
                const int i0 = static_cast<int>(u), i1 = std::min(i0 + 1, sw - 1);
                const float fx = u - i0;
                const uint8_t* a = src + (static_cast<size_t>(j0) * sw + i0) * 4;
                const uint8_t* b = src + (static_cast<size_t>(j0) * sw + i1) * 4;
                const uint8_t* c = src + (static_cast<size_t>(j1) * sw + i0) * 4;
                const uint8_t* d = src + (static_cast<size_t>(j1) * sw + i1) * 4;
                for (int k = 0; k < 4; ++k) {
                    const float upper = a[k] + (b[k] - a[k]) * fx, lower = c[k] + (d[k] - c[k]) * fx;
                    out[k] = static_cast<uint8_t>(upper + (lower - upper) * fy + 0.5f);
                }
            }
        }
        cache.bytes += n;
        it = cache.entries.emplace(key, std::move(r)).first;
    }
    const Resampled& r = it->second;
    const Span s = Pixels(rect);
    // The stored copy covers the rectangle regardless of clip, so the clip is applied here, and
    // offsets into the copy are counted from its own corner.
    const int x0 = std::max(s.x0, r.x0), x1 = std::min(s.x1, r.x1), y0 = std::max(s.y0, r.y0), y1 = std::min(s.y1, r.y1);
    // One maps to 256, so a white tint leaves a byte as it was: (q * 256 + 128) >> 8 is q.
    auto eight = [](float v) { return static_cast<int>(Unit(v) * 256.f + 0.5f); };
    const int tr = eight(tint.r), tg = eight(tint.g), tb = eight(tint.b), ta = eight(tint.a);
    const size_t pitch = static_cast<size_t>(r.x1 - r.x0) * 4;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* q = r.rgba.data() + static_cast<size_t>(y - r.y0) * pitch + static_cast<size_t>(x0 - r.x0) * 4;
        uint8_t* p = pixels_ + stride_ * static_cast<size_t>(y) + static_cast<size_t>(x0) * bpp_;
        for (int x = x0; x < x1; ++x, q += 4, p += bpp_) {
            int al = (q[3] * ta + 128) >> 8;
            if (!al) continue;
            // Stretches 0 to 255 towards 0 to 256: 255 becomes 256, so an opaque texel replaces
            // the pixel fully, while 127 and below stay as they are.
            al += al >> 7;
            const int keep = 256 - al;
            p[0] = static_cast<uint8_t>((p[0] * keep + ((q[0] * tr + 128) >> 8) * al + 128) >> 8);
            p[1] = static_cast<uint8_t>((p[1] * keep + ((q[1] * tg + 128) >> 8) * al + 128) >> 8);
            p[2] = static_cast<uint8_t>((p[2] * keep + ((q[2] * tb + 128) >> 8) * al + 128) >> 8);
            if (layer_) p[3] = static_cast<uint8_t>((p[3] * keep + 255 * al + 128) >> 8);
            else if (bpp_ == 4) p[3] = 255;
        }
    }
}

// The pointer carries no size, so the caller must supply h rows of w * 4 bytes.
void Painter::Draw(const ScreenRect& rect, const uint8_t* rgba, int w, int h, const Color& tint) {
    Stretch(rect, w, h, tint, [&](int x, int y, float* out) {
        const uint8_t* s = rgba + (static_cast<size_t>(y) * w + x) * 4;
        for (int c = 0; c < 4; ++c) out[c] = s[c] / 255.f;
    });
}

// Reads by the texture's own stride and pixel size, and gives a texture without alpha an alpha of
// 1.
void Painter::Draw(const ScreenRect& rect, const Texture& t, const Color& tint) {
    const int bpp = BytesPerPixel(t.format());
    const uint8_t* data = t.GetRawTextureData().data();
    const size_t stride = static_cast<size_t>(t.stride());
    Stretch(rect, t.width(), t.height(), tint, [&](int x, int y, float* out) {
        const uint8_t* s = data + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * bpp;
        out[0] = s[0] / 255.f;
        out[1] = s[1] / 255.f;
        out[2] = s[2] / 255.f;
        out[3] = bpp == 4 ? s[3] / 255.f : 1.f;
    });
}

void Painter::Mask(int left, int top, const uint8_t* mask, int w, int h, int pitch, const Color& c) {
    // Passing the clip itself turns it into picture pixels, the terms in which left and top are
    // given.
    const Span s = Pixels({clip_.x, clip_.y, clip_.width, clip_.height});
    const int x0 = std::max(left, s.x0), x1 = std::min(left + w, s.x1);
    const int y0 = std::max(top, s.y0), y1 = std::min(top + h, s.y1);
    // In integers, alpha out of 256: glyphs are many small masks.
    const int a8 = static_cast<int>(Unit(c.a) * 256.f + 0.5f);
    const int cr = static_cast<int>(Unit(c.r) * 255.f + 0.5f), cg = static_cast<int>(Unit(c.g) * 255.f + 0.5f),
              cb = static_cast<int>(Unit(c.b) * 255.f + 0.5f);
    for (int y = y0; y < y1; ++y) {
        // The offset is signed, and rows above the clip are skipped by counting from top. pitch
        // may be larger than w where mask rows are padded.
        const uint8_t* m = mask + static_cast<ptrdiff_t>(y - top) * pitch;
        uint8_t* row = pixels_ + stride_ * static_cast<size_t>(y);
        for (int x = x0; x < x1; ++x) {
            const int cover = m[x - left];
            if (!cover) continue;
            // The cover is stretched to reach 256, then scaled by the colour's alpha. Full cover
            // at half alpha gives (256 * 128 + 128) >> 8 = 128, so half of the old pixel is kept.
            const int al = ((cover + (cover >> 7)) * a8 + 128) >> 8, keep = 256 - al;
            uint8_t* p = row + static_cast<size_t>(x) * bpp_;
            p[0] = static_cast<uint8_t>((p[0] * keep + cr * al + 128) >> 8);
            p[1] = static_cast<uint8_t>((p[1] * keep + cg * al + 128) >> 8);
            p[2] = static_cast<uint8_t>((p[2] * keep + cb * al + 128) >> 8);
            if (layer_) p[3] = static_cast<uint8_t>((p[3] * keep + 255 * al + 128) >> 8);
            else if (bpp_ == 4) p[3] = 255;
        }
    }
}

void Painter::Triangle(float ax, float ay, float bx, float by, float cx, float cy, const Color& c) {
    // RgbaImage rows run down.
    ay = height_ - ay;
    by = height_ - by;
    cy = height_ - cy;
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    // Twice the signed area. Corners on one line, or NaN, stop here; this also rules out an edge
    // of length 0, by which the normals below would be divided.
    if (!(std::abs(area) > 1e-6f)) return;
    // One pixel wider on each side so that the smoothed edge is visited, and turned back to y up
    // because Pixels flips it again.
    const ScreenRect box{std::min({ax, bx, cx}) - 1, height_ - std::max({ay, by, cy}) - 1,
                         std::max({ax, bx, cx}) - std::min({ax, bx, cx}) + 2, std::max({ay, by, cy}) - std::min({ay, by, cy}) + 2};
    const Span s = Pixels(box);
    const float px[3] = {ax, bx, cx}, py[3] = {ay, by, cy};
    float nx[3], ny[3], nc[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const float ex = px[j] - px[i], ey = py[j] - py[i], len = std::hypot(ex, ey);
        // Signed distance from edge i, positive inside.
        nx[i] = -ey / len;
        ny[i] = ex / len;
        nc[i] = -(nx[i] * px[i] + ny[i] * py[i]);
    }
    // Either winding: the inside is where the centre is.
    const float mx = (ax + bx + cx) / 3, my = (ay + by + cy) / 3;
    // Testing one edge is enough: all three normals are turned the same way by the winding, so
    // they are all right or all wrong.
    if (nx[0] * mx + ny[0] * my + nc[0] < 0)
        for (int i = 0; i < 3; ++i) nx[i] = -nx[i], ny[i] = -ny[i], nc[i] = -nc[i];
    const float r = Unit(c.r), g = Unit(c.g), b = Unit(c.b), a = Unit(c.a);
    for (int y = s.y0; y < s.y1; ++y) {
        uint8_t* row = pixels_ + stride_ * static_cast<size_t>(y);
        for (int x = s.x0; x < s.x1; ++x) {
            float cover = 1;
            // Each edge ramps over one pixel, 0.5 where the centre lies on it, and the least of
            // the three is the cover.
            for (int i = 0; i < 3; ++i) cover = std::min(cover, Unit(nx[i] * (x + 0.5f) + ny[i] * (y + 0.5f) + nc[i] + 0.5f));
            if (cover > 0) Blend(row + static_cast<size_t>(x) * bpp_, r, g, b, a * cover);
        }
    }
}

// Walks the pixels of this picture and looks each one up in the layer through the inverse, so
// turning or enlarging leaves no holes. toHere is taken as affine: no division by a third
// coordinate is made.
void Painter::Compose(const Layer& layer, const glm::mat3& toHere) {
    const int lw = layer.width, lh = layer.height;
    if (lw <= 0 || lh <= 0 || layer.rgba.size() < static_cast<size_t>(lw) * static_cast<size_t>(lh) * 4) return;
    const glm::mat2 linear(toHere);
    const float det = glm::determinant(linear);
    // A flattened or non-finite transform has no usable inverse.
    if (!(std::abs(det) > 1e-6f) || !std::isfinite(det)) return;
    // Where the layer's corners land bounds the pixels to visit.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const glm::vec2 corner : {glm::vec2(0, 0), glm::vec2(lw, 0), glm::vec2(0, lh), glm::vec2(lw, lh)}) {
        const glm::vec3 q = toHere * glm::vec3(corner, 1);
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    // A pixel half covered at the layer's edge is visited too, for its smoothing.
    const Span s = Pixels({x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2});
    if (s.x0 >= s.x1 || s.y0 >= s.y1) return;
    const glm::mat3 back = glm::inverse(toHere);
    // From a pixel of this picture (x right, row down) to the layer's texel coordinates
    // (column, row down, texel centres at whole numbers): linear in both.
    const glm::vec3 atOrigin = back * glm::vec3(0.5f, static_cast<float>(height_) - 0.5f, 1);
    // A step down a row is a step of -1 in screen y, and layer rows run down as well; hence the
    // signs. With the identity and a layer of the picture's size, start is (0, 0) and the steps
    // are (1, 0) and (0, 1), so texels copy one to one.
    const glm::vec2 perColumn(back[0][0], -back[0][1]), perRow(-back[1][0], back[1][1]);
    const glm::vec2 start(atOrigin.x - 0.5f, static_cast<float>(lh) - atOrigin.y - 0.5f);
    const uint8_t* src = layer.rgba.data();
    const size_t pitch = static_cast<size_t>(lw) * 4;
    // Texels beyond the layer count as clear, which is what fades its edges when they are sampled
    // between pixels.
    auto texel = [&](int x, int y, int c) -> float {
        return x < 0 || y < 0 || x >= lw || y >= lh ? 0.f : src[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4 + c];
    };
    for (int y = s.y0; y < s.y1; ++y) {
        uint8_t* row = pixels_ + stride_ * static_cast<size_t>(y);
        // Computed afresh for each row, so rounding from the repeated additions does not build up
        // down the picture.
        glm::vec2 at = start + perRow * static_cast<float>(y) + perColumn * static_cast<float>(s.x0);
        for (int x = s.x0; x < s.x1; ++x, at += perColumn) {
            // Keeps positions where at least one of the four texels is inside, and bounds the
            // values before they are cast to int.
            if (!(at.x > -1 && at.y > -1 && at.x < lw && at.y < lh)) continue;
            // Floor, not a cast, because positions down to -1 occur: -0.25 must give column -1
            // with weight 0.75 on column 0, whereas a cast would give column 0.
            const float fu = std::floor(at.x), fv = std::floor(at.y);
            const int u = static_cast<int>(fu), v = static_cast<int>(fv);
            const float wx = at.x - fu, wy = at.y - fv;
            float px[4];
            for (int c = 0; c < 4; ++c) {
                const float top = texel(u, v, c) + (texel(u + 1, v, c) - texel(u, v, c)) * wx;
                const float bottom = texel(u, v + 1, c) + (texel(u + 1, v + 1, c) - texel(u, v + 1, c)) * wx;
                px[c] = top + (bottom - top) * wy;
            }
            if (px[3] <= 0.5f) continue;
            // Premultiplied: the layer's colour as it is, over what stays of the picture.
            uint8_t* p = row + static_cast<size_t>(x) * bpp_;
            const float keep = 1 - px[3] / 255.f;
            // The colour is not multiplied by alpha again, as the layer already holds it so.
            // Half-covered white (128, alpha 128) over white gives 128 + 127 plus rounding, and
            // the limit of 255 keeps such sums within a byte.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255.f, px[c] + p[c] * keep + 0.5f));
            if (layer_) p[3] = static_cast<uint8_t>(std::min(255.f, px[3] + p[3] * keep + 0.5f));
            else if (bpp_ == 4) p[3] = 255;
        }
    }
}

}  // namespace retablo
