#include "platform/render/Graphics.h"

#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace retablo {
namespace {
Ref<RenderTexture>& ScreenSlot() {
    static Ref<RenderTexture> screen;
    return screen;
}
void ResetScreen() { ScreenSlot().reset(); }
const bool kGraphicsResets = RegisterReset(Service::ScreenTexture, &ResetScreen);

// A row of n pixels of Bpp bytes, right to left.
template <int Bpp>
void ReverseRow(const uint8_t* in, uint8_t* out, int n) {
    const uint8_t* from = in + static_cast<size_t>(n - 1) * Bpp;
    for (int x = 0; x < n; ++x, out += Bpp, from -= Bpp) std::memcpy(out, from, Bpp);
}

#if defined(__x86_64__)
// The same for 3 bytes a pixel, five pixels to a byte shuffle: the map tool mirrors a whole
// frame of the screen at once. Each step reads the five pixels with the byte before them and
// writes them with one byte more, which the next step (or the last pixels, done one by one)
// writes over; neither goes outside the row.
[[gnu::target("ssse3")]] void ReverseRgbRowShuffled(const uint8_t* in, uint8_t* out, int n) {
    const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
    const uint8_t* from = in + static_cast<size_t>(n) * 3;
    int x = 0;
    for (; x + 6 <= n; x += 5, out += 15) {
        from -= 15;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from - 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, order));
    }
    ReverseRow<3>(in, out, n - x);
}
bool Shuffles() {
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return yes;
}
#endif

void ReverseRgbRow(const uint8_t* in, uint8_t* out, int n) {
#if defined(__x86_64__)
    if (Shuffles()) return ReverseRgbRowShuffled(in, out, n);
#endif
    ReverseRow<3>(in, out, n);
}
}  // namespace

RenderTexture& Graphics::screen() {
    Ref<RenderTexture>& slot = ScreenSlot();
    // A size change discards the old picture, so a reference from an earlier call no longer names
    // the screen.
    if (slot && (slot->width() != Screen::width() || slot->height() != Screen::height())) {
        RenderTexture::ReleaseTemporary(slot.get());
        slot.reset();
    }
    if (!slot) slot = Ref<RenderTexture>(RenderTexture::GetTemporary(Screen::width(), Screen::height(), 24));
    return *slot;
}

void Graphics::Present(RenderTexture& frame) {
    RenderTexture& shown = screen();
    if (&frame != &shown && !RenderTexture::Swap(frame, shown)) Blit(&frame, shown);
}

void Graphics::Blit(const Texture* source, RenderTexture* dest, const Material* material) {
    // Checked here as well, so that a call with no picture to copy does not create the screen
    // texture. source is passed on as given because the other overload makes the same choice.
    const Texture* src = source ? source : (material ? material->mainTexture.get() : nullptr);
    if (!src) return;
    Blit(source, dest ? static_cast<Texture&>(*dest) : screen(), material);
}

void Graphics::Blit(const Texture* source, Texture& out, const Material* material) {
    const Texture* src = source ? source : (material ? material->mainTexture.get() : nullptr);
    if (!src || src == &out) return;
    const bool mirror = material && material->shader == Shader::Mirror;
    const Color tint = material ? material->color : Color{1, 1, 1, 1};
    const bool tinted = !(tint == Color{1, 1, 1, 1});
    const int inBpp = BytesPerPixel(src->format()), outBpp = BytesPerPixel(out.format());
    const int w = out.width(), h = out.height();
    // Nearest source column for each destination column, flipped for the mirror.
    std::vector<int> column(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const int sx = std::min(src->width() - 1, static_cast<int>(static_cast<long long>(x) * src->width() / w));
        column[static_cast<size_t>(x)] = mirror ? src->width() - 1 - sx : sx;
    }
    const bool straight = !mirror && !tinted && inBpp == outBpp && src->width() == w;
    // The map tool's capture: a whole frame through the mirror, pixel for pixel.
    const bool reversed = mirror && !tinted && inBpp == outBpp && src->width() == w;
    const float k[3] = {tint.r, tint.g, tint.b};
    for (int y = 0; y < h; ++y) {
        const int sy = std::min(src->height() - 1, static_cast<int>(static_cast<long long>(y) * src->height() / h));
        const uint8_t* in = src->Row(sy);
        uint8_t* row = out.Row(y);
        if (straight) {
            std::memcpy(row, in, static_cast<size_t>(out.stride()));
            continue;
        }
        if (reversed) {
            if (inBpp == 3) ReverseRgbRow(in, row, w);
            else ReverseRow<4>(in, row, w);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = in + static_cast<size_t>(column[static_cast<size_t>(x)]) * inBpp;
            uint8_t* q = row + static_cast<size_t>(x) * outBpp;
            for (int c = 0; c < 3; ++c)
                q[c] = tinted ? static_cast<uint8_t>(std::lround(std::clamp(p[c] * k[c], 0.f, 255.f))) : p[c];
            if (outBpp == 4) q[3] = inBpp == 4 ? p[3] : 255;
        }
    }
}

}  // namespace retablo
