#include "platform/render/Renderer.h"

#include "platform/render/LargeBuffer.h"

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Drawing a triangle has a second build for processors with AVX2: eight depths (four
// texture coordinates) to an instruction, and rounding in one instruction. Both builds do
// the same operations in the same order (no fused multiply-add), so they draw the same
// pixels.
#define RETABLO_WIDE_LOOPS 1
#define RETABLO_WIDE [[gnu::target("avx2")]]
#endif

namespace retablo {
namespace {

#if defined(RETABLO_WIDE_LOOPS)
const bool kWideAvailable = [] {
    __builtin_cpu_init();  // this runs among the constructors, maybe before the library's own
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool kWideAvailable = false;
#endif
bool wideDrawing = kWideAvailable;

struct Rgb {
    uint8_t r, g, b;
};

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
Rgb ToRgb(const Color& c, float k = 1) { return {Byte(c.r * k), Byte(c.g * k), Byte(c.b * k)}; }

// A pixel index from a coordinate that may lie anywhere (or be no number at all, from a
// point at infinity): kept within [lo, hi] before it becomes an integer.
int Pixel(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return static_cast<int>(v);
}

// The texel under a coordinate in texels that may lie anywhere (or be no number): the
// integer below it, kept within [0, hi]. The same as Pixel(floor(v), 0, hi), without a
// call to floor for every pixel, and kept in range before it becomes an integer, so that a
// loop of it vectorises.
[[maybe_unused]] int Texel(double v, double hi) {
    const double low = v >= 1 ? v : 0;  // a number below 1, or none, is texel 0
    return static_cast<int>(low < hi ? low : hi);
}

// A vertex on the picture: x right and y down in pixels, z the depth (-1 near, 1 far).
struct ScreenVertex {
    double x, y;
    float z;
    // 1 / w, u / w and v / w: linear on the picture, so texture coordinates follow the
    // perspective.
    double iw = 1, uw = 0, vw = 0;
};

// The shading of one triangle: a flat colour, or an image times a tint.
struct Shade {
    Rgb colour;
    const RenderImage* image = nullptr;
    float tint[3] = {1, 1, 1};
    // A see-through triangle: blended by this times its image's alpha.
    bool blend = false;
    float alpha = 1;
};

// Each channel's byte times its tint, as a float product cut to a byte: the table of the
// last tint asked for, made anew when another is.
using Tints = std::array<std::array<uint8_t, 256>, 3>;
const Tints& TintTable(const float (&tint)[3]) {
    static thread_local Tints table{};
    static thread_local float of[3] = {-1, -1, -1};
    if (of[0] != tint[0] || of[1] != tint[1] || of[2] != tint[2]) {
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i) table[size_t(c)][size_t(i)] = static_cast<uint8_t>(i * tint[c]);
            of[c] = tint[c];
        }
    }
    return table;
}

class Target {
public:
    Target(Texture& t) : width(t.width()), height(t.height()), bpp(BytesPerPixel(t.format())) {
        pixels = t.GetRawTextureData().data();
        stride = static_cast<size_t>(t.stride());
        // Cleared band by band, as each is drawn.
        depth.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    int width, height, bpp;
    size_t stride;
    uint8_t* pixels;
    // Kept from one picture to the next, so a frame of the screen allocates nothing.
    static inline thread_local LargeVector<float> depth;

    // Rows first to last of the picture in one colour, their depth cleared.
    void Fill(Rgb c, int first, int last) {
        ClearDepth(first, last);
        uint8_t* top = pixels + stride * static_cast<size_t>(first);
        for (int x = 0; x < width; ++x) Put(top + static_cast<size_t>(x) * bpp, c);
        for (int y = first + 1; y <= last; ++y) std::copy_n(top, stride, pixels + stride * static_cast<size_t>(y));
    }
    // The same with the image scaled to cover the whole picture, centred, nearest pixel;
    // column holds the image's byte offset for each column of the picture.
    void Fill(const RenderImage& img, const std::vector<size_t>& column, int first, int lastRow) {
        ClearDepth(first, lastRow);
        const double s = std::max(double(width) / img.width, double(height) / img.height);
        const uint8_t* last = nullptr;
        for (int y = first; y <= lastRow; ++y) {
            const uint8_t* row = img.pixels + img.stride * size_t(Pixel((y + 0.5 - height / 2.0) / s + img.height / 2.0, 0, img.height - 1));
            uint8_t* out = pixels + stride * static_cast<size_t>(y);
            // Scaled up, rows of the picture repeat a row of the image: the one above is copied.
            if (row == last) {
                std::memcpy(out, out - stride, static_cast<size_t>(width) * bpp);
                continue;
            }
            last = row;
            if (bpp == 3) ScaledRow<3>(out, row, column);
            else ScaledRow<4>(out, row, column);
        }
    }
    template <int Bpp>
    static void ScaledRow(uint8_t* out, const uint8_t* row, const std::vector<size_t>& column) {
        for (size_t x = 0; x < column.size(); ++x, out += Bpp) {
            const uint8_t* p = row + column[x];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            if constexpr (Bpp == 4) out[3] = 255;
        }
    }
    std::vector<size_t> Columns(const RenderImage& img) const {
        const double s = std::max(double(width) / img.width, double(height) / img.height);
        std::vector<size_t> column(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x)
            column[size_t(x)] = size_t(Pixel((x + 0.5 - width / 2.0) / s + img.width / 2.0, 0, img.width - 1)) * img.bytesPerPixel;
        return column;
    }
    void ClearDepth(int first, int last) {
        float* from = depth.data() + static_cast<size_t>(first) * width;
        const size_t n = static_cast<size_t>(last + 1 - first) * static_cast<size_t>(width);
#if defined(RETABLO_WIDE_LOOPS)
        if (wideDrawing) return ClearWide(from, n);
#endif
        std::fill_n(from, n, std::numeric_limits<float>::infinity());
    }
#if defined(RETABLO_WIDE_LOOPS)
    RETABLO_WIDE static void ClearWide(float* from, size_t n) { std::fill_n(from, n, std::numeric_limits<float>::infinity()); }
#endif
    void Put(uint8_t* p, Rgb c) const {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        if (bpp == 4) p[3] = 255;
    }
#if defined(RETABLO_WIDE_LOOPS)
    // Runs are short (a few dozen pixels): eight at a time to the end, the last eight or
    // fewer masked, with no pixel-by-pixel tail. Depth i is z + dz * i, as one at a time.
    RETABLO_WIDE static inline __m256 WideDepths(float z, float dz, int i) {
        const __m256 at = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        return _mm256_add_ps(_mm256_set1_ps(z), _mm256_mul_ps(_mm256_set1_ps(dz), at));
    }
    RETABLO_WIDE static inline __m256i WideLanes(int left) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    RETABLO_WIDE static inline int WideNearer(const float* depth, int n, float z, float dz) {
        int count = 0;
        int i = 0;
        for (; i + 8 <= n; i += 8)
            count += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(WideDepths(z, dz, i), _mm256_loadu_ps(depth + i), _CMP_LT_OQ))));
        if (i < n) {
            const __m256i lanes = WideLanes(n - i);
            const __m256 there = _mm256_maskload_ps(depth + i, lanes);
            const __m256 nearer = _mm256_and_ps(_mm256_cmp_ps(WideDepths(z, dz, i), there, _CMP_LT_OQ), _mm256_castsi256_ps(lanes));
            count += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(nearer)));
        }
        return count;
    }
    RETABLO_WIDE static inline void WideKeep(float* depth, int n, float z, float dz) {
        int i = 0;
        for (; i + 8 <= n; i += 8) _mm256_storeu_ps(depth + i, WideDepths(z, dz, i));
        if (i < n) _mm256_maskstore_ps(depth + i, WideLanes(n - i), WideDepths(z, dz, i));
    }
#endif
    // A run of one colour, each pixel drawn where it is nearer than what is there. The
    // depths go first, many at a time; a run that is nearer all along (or nowhere, as most
    // are) is then filled (or left) whole.
    template <int Bpp, bool Wide>
    [[gnu::always_inline]] static inline void SolidRunIn(uint8_t* row, float* d, int x0, int x1, float z, float dz, Rgb c) {
        const int n = x1 - x0 + 1;
        float* depth = d + x0;
        // How many are nearer, counted before anything is written: most runs of a model
        // behind another are nowhere nearer, and are left at once.
        int count = 0;
#if defined(RETABLO_WIDE_LOOPS)
        if constexpr (Wide) count = WideNearer(depth, n, z, dz);
        else
#endif
            for (int i = 0; i < n; ++i) count += z + dz * static_cast<float>(i) < depth[i];
        if (count == 0) return;
        uint8_t* p = row + static_cast<size_t>(x0) * Bpp;
        if (count == n) {
#if defined(RETABLO_WIDE_LOOPS)
            if constexpr (Wide) WideKeep(depth, n, z, dz);
            else
#endif
                for (int i = 0; i < n; ++i) depth[i] = z + dz * static_cast<float>(i);
            if constexpr (Bpp == 3) {
                std::memcpy(p, Pattern(c, static_cast<size_t>(n) * 3), static_cast<size_t>(n) * 3);
                return;
            }
        }
        static thread_local std::vector<uint8_t> nearer;
        if (nearer.size() < static_cast<size_t>(n)) nearer.resize(static_cast<size_t>(n));
        uint8_t* mask = nearer.data();
        if (count == n) std::fill_n(mask, n, uint8_t{1});
        else
            for (int i = 0; i < n; ++i) {
                const float zi = z + dz * static_cast<float>(i);
                const bool in = zi < depth[i];
                depth[i] = in ? zi : depth[i];
                mask[i] = in;
            }
        for (int i = 0; i < n; ++i, p += Bpp) {
            if (!mask[i]) continue;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            if constexpr (Bpp == 4) p[3] = 255;
        }
    }
    // RGB bytes of one colour over and over, at least bytes long.
    static const uint8_t* Pattern(Rgb c, size_t bytes) {
        static thread_local std::vector<uint8_t> run;
        static thread_local Rgb of{0, 0, 0};
        if (run.empty() || of.r != c.r || of.g != c.g || of.b != c.b) {
            run.clear();
            of = c;
        }
        if (run.size() < bytes) {
            size_t i = run.size();
            run.resize((bytes + 2) / 3 * 3);
            for (; i < run.size(); i += 3) {
                run[i] = c.r;
                run[i + 1] = c.g;
                run[i + 2] = c.b;
            }
        }
        return run.data();
    }
    // A see-through pixel over what is there; mostly opaque, it hides what is drawn behind
    // it later.
    void Mix(uint8_t* p, Rgb c, float a, float& depthThere, float z) const {
        if (bpp == 3) MixAt<3>(p, c, a, depthThere, z);
        else MixAt<4>(p, c, a, depthThere, z);
    }
    template <int Bpp>
    static void MixAt(uint8_t* p, Rgb c, float a, float& depthThere, float z) {
        if (!(a > 0)) return;
        if (a >= 0.5f) depthThere = z;
        if (a < 1) {
            const float k = 1 - a;
            c = {static_cast<uint8_t>(p[0] * k + c.r * a + 0.5f), static_cast<uint8_t>(p[1] * k + c.g * a + 0.5f),
                 static_cast<uint8_t>(p[2] * k + c.b * a + 0.5f)};
        }
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        if constexpr (Bpp == 4) p[3] = 255;
    }
    // Fills the pixels whose centres lie inside the triangle and in front of what is there,
    // in rows first to last of the picture.
    void Triangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, const Shade& shade, int first, int last) {
#if defined(RETABLO_WIDE_LOOPS)
        if (wideDrawing) return TriangleWide(a, b, c, shade, first, last);
#endif
        TriangleIn<false>(a, b, c, shade, first, last);
    }
#if defined(RETABLO_WIDE_LOOPS)
    RETABLO_WIDE void TriangleWide(ScreenVertex a, ScreenVertex b, ScreenVertex c, const Shade& shade, int first, int last) {
        TriangleIn<true>(a, b, c, shade, first, last);
    }
#endif
    template <bool Wide>
    [[gnu::always_inline]] inline void TriangleIn(ScreenVertex a, ScreenVertex b, ScreenVertex c, const Shade& shade, int first, int last) {
        double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::abs(area) < 1e-9) return;
        if (area < 0) {
            std::swap(b, c);
            area = -area;
        }
        const std::array<ScreenVertex, 3> v{a, b, c};
        if (!std::isfinite(area)) return;
        const int y0 = std::max(first, Pixel(std::floor(std::min({a.y, b.y, c.y})), 0, height));
        const int y1 = std::min(last, Pixel(std::ceil(std::max({a.y, b.y, c.y})), -1, height - 1));
        const int xLo = Pixel(std::floor(std::min({a.x, b.x, c.x})), 0, width);
        const int xHi = Pixel(std::ceil(std::max({a.x, b.x, c.x})), -1, width - 1);
        if (y0 > y1 || xLo > xHi) return;
        // Depth within the clip planes at every corner is so everywhere between them: the
        // pixels need only the depth test.
        const bool inDepth = std::all_of(v.begin(), v.end(), [](const ScreenVertex& q) { return q.z >= -1.f && q.z <= 1.f; });
        // Edge i runs from v[i] to v[i+1]; inside, every edge function is at least 0. Along a
        // row each one is linear in x, so the row's span comes straight from the three.
        std::array<double, 3> ex, ey, ec;
        for (int i = 0; i < 3; ++i) {
            const ScreenVertex& p = v[i];
            const ScreenVertex& q = v[(i + 1) % 3];
            // e(x, y) = (q.x - p.x)(y - p.y) - (q.y - p.y)(x - p.x)
            ex[i] = -(q.y - p.y);
            ey[i] = q.x - p.x;
            ec[i] = -(q.x - p.x) * p.y + (q.y - p.y) * p.x;
        }
        // Depth is linear on the picture: z = a0*e1 + ... expressed as z(x, y) = zx x + zy y + zc.
        // Weight of v[k] is the edge function of the edge opposite it, over the area.
        double zx = 0, zy = 0, zc = 0;
        // The same for 1/w, u/w and v/w when the triangle shows an image.
        double px[3] = {0, 0, 0}, py_[3] = {0, 0, 0}, pc[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const int e = (k + 1) % 3;
            zx += v[k].z * ex[e] / area;
            zy += v[k].z * ey[e] / area;
            zc += v[k].z * ec[e] / area;
            if (shade.image) {
                const double q[3] = {v[k].iw, v[k].uw, v[k].vw};
                for (int j = 0; j < 3; ++j) {
                    px[j] += q[j] * ex[e] / area;
                    py_[j] += q[j] * ey[e] / area;
                    pc[j] += q[j] * ec[e] / area;
                }
            }
        }
        for (int y = y0; y <= y1; ++y) {
            const double py = y + 0.5;
            double lo = xLo + 0.5, hi = xHi + 0.5;
            for (int i = 0; i < 3 && lo <= hi; ++i) {
                const double base = ey[i] * py + ec[i];
                if (ex[i] > 0) lo = std::max(lo, -base / ex[i]);
                else if (ex[i] < 0) hi = std::min(hi, -base / ex[i]);
                else if (base < 0) hi = lo - 1;
            }
            if (lo > hi) continue;
            const int x0 = Pixel(std::ceil(lo - 0.5), xLo, xHi + 1);
            const int x1 = Pixel(std::floor(hi - 0.5), xLo - 1, xHi);
            if (x0 > x1) continue;
            float z = static_cast<float>(zx * (x0 + 0.5) + zy * py + zc);
            const float dz = static_cast<float>(zx);
            float* d = depth.data() + static_cast<size_t>(y) * width;
            uint8_t* row = pixels + stride * static_cast<size_t>(y);
            if (!shade.image && !shade.blend) {
                if (inDepth) {
                    if (bpp == 3) SolidRunIn<3, Wide>(row, d, x0, x1, z, dz, shade.colour);
                    else SolidRunIn<4, Wide>(row, d, x0, x1, z, dz, shade.colour);
                    continue;
                }
                for (int x = x0; x <= x1; ++x, z += dz) {
                    if (z < d[x] && z >= -1.f && z <= 1.f) {
                        d[x] = z;
                        Put(row + static_cast<size_t>(x) * bpp, shade.colour);
                    }
                }
                continue;
            }
            if (!shade.image) {
                for (int x = x0; x <= x1; ++x, z += dz)
                    if (z < d[x] && z >= -1.f && z <= 1.f) Mix(row + static_cast<size_t>(x) * bpp, shade.colour, shade.alpha, d[x], z);
                continue;
            }
            const double rowIw = py_[0] * py, rowUw = py_[1] * py, rowVw = py_[2] * py;
            const TexturedRow r{px[0], px[1], px[2], rowIw, rowUw, rowVw, pc[0], pc[1], pc[2]};
            if (bpp == 3) TexturedRun<3, Wide>(row, d, x0, x1, z, dz, r, shade);
            else TexturedRun<4, Wide>(row, d, x0, x1, z, dz, r, shade);
        }
    }
    // What a textured row needs to find 1/w, u/w and v/w at a pixel's centre fx:
    // (step * fx + row) + constant, each.
    struct TexturedRow {
        double stepIw, stepUw, stepVw;
        double rowIw, rowUw, rowVw;
        double cIw, cUw, cVw;
    };
    // The texel under each of n pixels from column c on: the image's column and row, both
    // within the image (as Texel keeps them).
    static void Texels(const TexturedRow& r, int c, int n, double fw, double fh, double hiX, double hiY, int32_t* tx, int32_t* ty) {
#if defined(__SSE2__)
        // Two pixels at a time, each by the same operations in the same order as one alone.
        const __m128d one = _mm_set1_pd(1), tiny = _mm_set1_pd(1e-12), two = _mm_set1_pd(2);
        const __m128d sI = _mm_set1_pd(r.stepIw), sU = _mm_set1_pd(r.stepUw), sV = _mm_set1_pd(r.stepVw);
        const __m128d rI = _mm_set1_pd(r.rowIw), rU = _mm_set1_pd(r.rowUw), rV = _mm_set1_pd(r.rowVw);
        const __m128d cI = _mm_set1_pd(r.cIw), cU = _mm_set1_pd(r.cUw), cV = _mm_set1_pd(r.cVw);
        const __m128d vw = _mm_set1_pd(fw), vh = _mm_set1_pd(fh), hx = _mm_set1_pd(hiX), hy = _mm_set1_pd(hiY);
        auto texel = [&](__m128d v, __m128d hi) {
            const __m128d low = _mm_and_pd(_mm_cmpge_pd(v, one), v);
            const __m128d below = _mm_cmplt_pd(low, hi);
            return _mm_cvttpd_epi32(_mm_or_pd(_mm_and_pd(below, low), _mm_andnot_pd(below, hi)));
        };
        __m128d fx = _mm_set_pd(c + 1.5, c + 0.5);
        for (int i = 0; i < n; i += 2, fx = _mm_add_pd(fx, two)) {
            const __m128d iw = _mm_add_pd(_mm_add_pd(_mm_mul_pd(sI, fx), rI), cI);
            const __m128d w = _mm_and_pd(_mm_cmpgt_pd(iw, tiny), _mm_div_pd(one, iw));
            const __m128d u = _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(sU, fx), rU), cU), w);
            const __m128d vv = _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(sV, fx), rV), cV), w);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(tx + i), texel(_mm_mul_pd(u, vw), hx));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(ty + i), texel(_mm_mul_pd(_mm_sub_pd(one, vv), vh), hy));
        }
#else
        for (int i = 0; i < n; ++i) {
            const double fx = (c + i) + 0.5;
            const double iw = r.stepIw * fx + r.rowIw + r.cIw;
            const double w = iw > 1e-12 ? 1 / iw : 0;
            const double u = (r.stepUw * fx + r.rowUw + r.cUw) * w, vv = (r.stepVw * fx + r.rowVw + r.cVw) * w;
            tx[i] = Texel(u * fw, hiX);
            ty[i] = Texel((1 - vv) * fh, hiY);
        }
#endif
    }
#if defined(RETABLO_WIDE_LOOPS)
    // Texel for four coordinates at once.
    RETABLO_WIDE static inline __m128i WideTexel(__m256d v, __m256d hi) {
        const __m256d low = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(1), _CMP_GE_OQ), v);
        const __m256d below = _mm256_cmp_pd(low, hi, _CMP_LT_OQ);
        return _mm256_cvttpd_epi32(_mm256_or_pd(_mm256_and_pd(below, low), _mm256_andnot_pd(below, hi)));
    }
    // Four pixels at a time, as Texels does two; n rounded up to four must fit tx and ty.
    RETABLO_WIDE static void TexelsWide(const TexturedRow& r, int c, int n, double fw, double fh, double hiX, double hiY, int32_t* tx,
                                        int32_t* ty) {
        const __m256d one = _mm256_set1_pd(1), tiny = _mm256_set1_pd(1e-12), four = _mm256_set1_pd(4);
        const __m256d sI = _mm256_set1_pd(r.stepIw), sU = _mm256_set1_pd(r.stepUw), sV = _mm256_set1_pd(r.stepVw);
        const __m256d rI = _mm256_set1_pd(r.rowIw), rU = _mm256_set1_pd(r.rowUw), rV = _mm256_set1_pd(r.rowVw);
        const __m256d cI = _mm256_set1_pd(r.cIw), cU = _mm256_set1_pd(r.cUw), cV = _mm256_set1_pd(r.cVw);
        const __m256d vw = _mm256_set1_pd(fw), vh = _mm256_set1_pd(fh), hx = _mm256_set1_pd(hiX), hy = _mm256_set1_pd(hiY);
        __m256d fx = _mm256_set_pd(c + 3.5, c + 2.5, c + 1.5, c + 0.5);
        for (int i = 0; i < n; i += 4, fx = _mm256_add_pd(fx, four)) {
            const __m256d iw = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(sI, fx), rI), cI);
            const __m256d w = _mm256_and_pd(_mm256_cmp_pd(iw, tiny, _CMP_GT_OQ), _mm256_div_pd(one, iw));
            const __m256d u = _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(sU, fx), rU), cU), w);
            const __m256d vv = _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(sV, fx), rV), cV), w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(tx + i), WideTexel(_mm256_mul_pd(u, vw), hx));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ty + i), WideTexel(_mm256_mul_pd(_mm256_sub_pd(one, vv), vh), hy));
        }
    }
#endif
    // A run of a textured triangle's row: each pixel nearer than what is there shows the
    // image at its texture coordinates, times the tint (or blended over what is there).
    // Done a chunk of pixels at a time, in passes the compiler can vectorise: depths and
    // which pixels are nearer first, then every pixel's texel, then the writes.
    template <int Bpp, bool Wide>
    [[gnu::always_inline]] static inline void TexturedRun(uint8_t* row, float* d, int x0, int x1, float z, float dz, const TexturedRow& r, const Shade& shade) {
        // Kept in locals: the pixel writes below could otherwise be taken to change them.
        const RenderImage& img = *shade.image;
        const uint8_t* const pixels = img.pixels;
        const size_t stride = img.stride;
        const int width = img.width, height = img.height, imageBpp = img.bytesPerPixel;
        const double fw = width, fh = height, hiX = width - 1, hiY = height - 1;
        const bool blend = shade.blend;
        const float alpha = shade.alpha;
        const Tints& tint = TintTable(shade.tint);
        // A tint of one in every channel leaves each byte as it is.
        const bool plain = shade.tint[0] == 1.f && shade.tint[1] == 1.f && shade.tint[2] == 1.f;
        constexpr int kChunk = 64;
        alignas(16) float zs[kChunk];
        alignas(16) int32_t tx[kChunk], ty[kChunk];
        alignas(16) uint8_t nearer[kChunk];
        for (int c = x0; c <= x1; c += kChunk) {
            const int n = std::min(kChunk, x1 - c + 1);
            // Each depth is the one before it plus the step, as the row has always been stepped.
            for (int i = 0; i < n; ++i, z += dz) zs[i] = z;
            const float* dc = d + c;
            int any = 0;
            for (int i = 0; i < n; ++i) {
                const float zi = zs[i];
                const int in = (zi < dc[i]) & (zi >= -1.f) & (zi <= 1.f);
                nearer[i] = static_cast<uint8_t>(in);
                any |= in;
            }
            if (!any) continue;
#if defined(RETABLO_WIDE_LOOPS)
            if constexpr (Wide) TexelsWide(r, c, n, fw, fh, hiX, hiY, tx, ty);
            else
#endif
                Texels(r, c, n, fw, fh, hiX, hiY, tx, ty);
            uint8_t* out = row + static_cast<size_t>(c) * Bpp;
            float* dd = d + c;
            for (int i = 0; i < n; ++i) {
                if (!nearer[i]) continue;
                const uint8_t* s = pixels + stride * static_cast<size_t>(ty[i]) + static_cast<size_t>(tx[i]) * imageBpp;
                const Rgb texel = plain ? Rgb{s[0], s[1], s[2]} : Rgb{tint[0][s[0]], tint[1][s[1]], tint[2][s[2]]};
                uint8_t* p = out + static_cast<size_t>(i) * Bpp;
                if (blend) {
                    const float a = alpha * (imageBpp == 4 ? s[3] / 255.f : 1.f);
                    MixAt<Bpp>(p, texel, a, dd[i], zs[i]);
                    continue;
                }
                dd[i] = zs[i];
                p[0] = texel.r;
                p[1] = texel.g;
                p[2] = texel.b;
                if constexpr (Bpp == 4) p[3] = 255;
            }
        }
    }
    void Square(double cx, double cy, int side, float z, Rgb colour, bool depthTest) {
        const double left = std::floor(cx - side * 0.5), top = std::floor(cy - side * 0.5);
        if (!std::isfinite(left) || !std::isfinite(top)) return;
        if (left + side <= 0 || top + side <= 0 || left >= width || top >= height) return;
        const int x0 = std::max(0, static_cast<int>(left)), y0 = std::max(0, static_cast<int>(top));
        const int x1 = std::min(width - 1, static_cast<int>(left) + side - 1);
        const int y1 = std::min(height - 1, static_cast<int>(top) + side - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float& d = depth[static_cast<size_t>(y) * width + x];
                if (depthTest && z > d) continue;
                if (depthTest) d = z;
                Put(pixels + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * bpp, colour);
            }
    }
};

// Clip space: inside the near and far planes when -w <= z <= w.
using Clip = glm::vec4;
float NearDistance(const Clip& p) { return p.z + p.w; }
float FarDistance(const Clip& p) { return p.w - p.z; }

ScreenVertex ToScreen(const Clip& p, int width, int height, glm::vec2 uv = {0, 0}) {
    const double w = std::max(static_cast<double>(p.w), 1e-9);
    // Depth past either clip plane is never drawn; kept within a float's range.
    return {(p.x / w + 1.0) * 0.5 * width, (1.0 - p.y / w) * 0.5 * height,
            static_cast<float>(std::clamp(p.z / w, -2.0, 2.0)), 1 / w, uv.x / w, uv.y / w};
}

// A triangle's corner in clip space with its texture coordinates; clipping cuts both alike.
struct ClipVertex {
    Clip p;
    glm::vec2 uv;
};

// A triangle cut by the near and far planes: at most one corner more for each plane.
struct ClipPolygon {
    std::array<ClipVertex, 5> v;
    size_t size = 0;
};

template <class D>
ClipPolygon Clipped(const ClipPolygon& in, D distance) {
    ClipPolygon out;
    for (size_t i = 0; i < in.size; ++i) {
        const ClipVertex& p = in.v[i];
        const ClipVertex& q = in.v[(i + 1) % in.size];
        const float dp = distance(p.p), dq = distance(q.p);
        if (dp >= 0) out.v[out.size++] = p;
        if ((dp >= 0) != (dq >= 0)) {
            const float t = dp / (dp - dq);
            out.v[out.size++] = {p.p + (q.p - p.p) * t, p.uv + (q.uv - p.uv) * t};
        }
    }
    return out;
}

// Whether every corner lies past one and the same side of the picture, so none of it shows.
bool OffPicture(const ClipPolygon& poly) {
    auto all = [&](auto past) {
        for (size_t i = 0; i < poly.size; ++i)
            if (!past(poly.v[i].p)) return false;
        return true;
    };
    return all([](const Clip& p) { return p.x > p.w; }) || all([](const Clip& p) { return p.x < -p.w; }) ||
           all([](const Clip& p) { return p.y > p.w; }) || all([](const Clip& p) { return p.y < -p.w; });
}

}  // namespace

bool UseWideDrawing(bool wide) {
    wideDrawing = wide && kWideAvailable;
    return wideDrawing;
}

void RenderScene(const RenderInput& input, Texture& texture) {
    Target target(texture);
    const glm::vec3 light = glm::normalize(input.lightDirection);
    const float scale = static_cast<float>(target.height) / 1920.f;

    // Hands each triangle of the face on the picture to out, with its shading.
    auto draw = [&](const RenderTriangle& t, auto&& out) {
        float k = 1;
        if (t.lit) {
            glm::vec3 n = glm::cross(t.b - t.a, t.c - t.a);
            const float len = glm::length(n);
            if (len < 1e-12f) return;
            n /= len;
            // Both sides of a face are lit as the side the eye sees.
            if (glm::dot(n, input.eye - t.a) < 0) n = -n;
            k = 0.4f + 0.6f * std::max(0.f, glm::dot(n, light));
        }
        Shade shade{ToRgb(t.color, k)};
        shade.blend = t.blend;
        shade.alpha = std::clamp(t.color.a, 0.f, 1.f);
        if (t.image) {
            shade.image = &t.image;
            const float tint[3] = {t.color.r * k, t.color.g * k, t.color.b * k};
            for (int i = 0; i < 3; ++i) shade.tint[i] = std::clamp(tint[i], 0.f, 1.f);
        }
        // A see-through face often lies on a surface (a mesh made of the room, a label on
        // its target): it is drawn a little towards the eye, so the surface does not hide it.
        auto lifted = [&](const glm::vec3& v) {
            if (!t.blend) return v;
            const glm::vec3 toEye = input.eye - v;
            const float distance = glm::length(toEye);
            return distance > 0.01f ? v + toEye * (0.004f / distance) : v;
        };
        ClipPolygon poly{{{{input.worldToClip * glm::vec4(lifted(t.a), 1), t.uvA},
                           {input.worldToClip * glm::vec4(lifted(t.b), 1), t.uvB},
                           {input.worldToClip * glm::vec4(lifted(t.c), 1), t.uvC}}},
                         3};
        // Most triangles lie wholly between the near and far planes, and are drawn uncut.
        bool inside = true;
        for (size_t i = 0; i < 3; ++i) inside = inside && NearDistance(poly.v[i].p) >= 0 && FarDistance(poly.v[i].p) >= 0;
        if (!inside) {
            poly = Clipped(poly, NearDistance);
            if (poly.size >= 3) poly = Clipped(poly, FarDistance);
        }
        if (poly.size < 3 || OffPicture(poly)) return;
        const ScreenVertex first = ToScreen(poly.v[0].p, target.width, target.height, poly.v[0].uv);
        ScreenVertex prev = ToScreen(poly.v[1].p, target.width, target.height, poly.v[1].uv);
        for (size_t i = 2; i < poly.size; ++i) {
            const ScreenVertex next = ToScreen(poly.v[i].p, target.width, target.height, poly.v[i].uv);
            out(first, prev, next, shade);
            prev = next;
        }
    };
    // The background and the solid faces are drawn a band of rows at a time, each band's
    // pixels and depths staying in the cache while every face over them is drawn: a frame of
    // the screen is megabytes, and drawn face by face over all of it, the same memory went
    // to and from main memory once for each face. Each pixel sees the same faces in the
    // same order as it would face by face, and so comes out the same.
    struct Drawn {
        ScreenVertex a, b, c;
        Shade shade;
        int top, bottom;
    };
    std::vector<Drawn> solid;
    std::vector<std::pair<float, const RenderTriangle*>> seeThrough;
    for (const RenderTriangle& t : input.triangles) {
        if (!t.blend)
            draw(t, [&](const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const Shade& shade) {
                solid.push_back({a, b, c, shade, Pixel(std::floor(std::min({a.y, b.y, c.y})), 0, target.height),
                                 Pixel(std::ceil(std::max({a.y, b.y, c.y})), -1, target.height - 1)});
            });
        else seeThrough.emplace_back(glm::length((t.a + t.b + t.c) / 3.f - input.eye), &t);
    }
    constexpr int kBandRows = 32;
    const Rgb background = ToRgb(input.background);
    const std::vector<size_t> columns = input.backgroundImage ? target.Columns(input.backgroundImage) : std::vector<size_t>{};
    for (int first = 0; first < target.height; first += kBandRows) {
        const int last = std::min(target.height, first + kBandRows) - 1;
        if (input.backgroundImage) target.Fill(input.backgroundImage, columns, first, last);
        else target.Fill(background, first, last);
        for (const Drawn& d : solid)
            if (d.top <= last && d.bottom >= first) target.Triangle(d.a, d.b, d.c, d.shade, first, last);
    }
    std::stable_sort(seeThrough.begin(), seeThrough.end(), [](auto& a, auto& b) { return a.first > b.first; });
    const int lastRow = target.height - 1;
    for (auto& [distance, t] : seeThrough)
        draw(*t, [&](const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const Shade& shade) {
            target.Triangle(a, b, c, shade, 0, lastRow);
        });

    // Points sit on surfaces: each is drawn a little towards the eye so the surface does
    // not hide it.
    const int pointSide = std::max(2, static_cast<int>(std::lround(6 * scale)));
    // Points mostly share one colour: it is turned into bytes once.
    Color lastColour{-1, -1, -1, -1};
    Rgb lastRgb{0, 0, 0};
    for (const RenderPoint& p : input.points) {
        const glm::vec3 toEye = input.eye - p.position;
        const float distance = glm::length(toEye);
        const glm::vec3 lifted = distance > 0.03f ? p.position + toEye * (0.02f / distance) : p.position;
        const Clip c = input.worldToClip * glm::vec4(lifted, 1);
        if (NearDistance(c) < 0 || FarDistance(c) < 0) continue;
        const ScreenVertex s = ToScreen(c, target.width, target.height);
        if (p.color.r != lastColour.r || p.color.g != lastColour.g || p.color.b != lastColour.b) {
            lastColour = p.color;
            lastRgb = ToRgb(p.color);
        }
        target.Square(s.x, s.y, pointSide, s.z, lastRgb, true);
    }

    for (const RenderLine& l : input.lines) {
        Clip a = input.worldToClip * glm::vec4(l.a, 1), b = input.worldToClip * glm::vec4(l.b, 1);
        const float da = NearDistance(a), db = NearDistance(b);
        if (da < 0 && db < 0) continue;
        if (da < 0) a = a + (b - a) * (da / (da - db));
        else if (db < 0) b = b + (a - b) * (db / (db - da));
        const ScreenVertex sa = ToScreen(a, target.width, target.height);
        const ScreenVertex sb = ToScreen(b, target.width, target.height);
        const int side = std::max(1, static_cast<int>(std::lround(l.width * scale)));
        // Only the part over the picture (and its margin) is stepped along.
        double t0 = 0, t1 = 1;
        const double dx = sb.x - sa.x, dy = sb.y - sa.y, m = side;
        for (auto [q, d] : {std::pair{sa.x + m, -dx}, std::pair{target.width + m - sa.x, dx},
                            std::pair{sa.y + m, -dy}, std::pair{target.height + m - sa.y, dy}}) {
            if (d == 0) {
                if (q < 0) t1 = -1;
                continue;
            }
            const double t = q / d;
            if (d < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
        if (!(t0 <= t1)) continue;
        // The visible part is at most the picture's diagonal long, plus its margins.
        const int steps = Pixel(std::ceil(std::hypot(dx, dy) * (t1 - t0)), 0, 4 * (target.width + target.height + 4 * side));
        const Rgb colour = ToRgb(l.color);
        for (int i = 0; i <= steps; ++i) {
            const double f = t0 + (steps ? (t1 - t0) * i / steps : 0);
            target.Square(sa.x + dx * f, sa.y + dy * f, side, -1, colour, false);
        }
    }
}

}  // namespace retablo
