#pragma once
// Flat drawing on a picture, as the interface is drawn over a camera's frame: filled and
// rounded rectangles, pictures stretched into rectangles, and alpha masks (glyphs), each
// blended by its colour's alpha and kept inside a clip rectangle.
//
// Rectangles are in screen pixels, origin at the lower left, as the interface lays out.
#include "platform/render/Texture.h"

#include <glm/mat3x3.hpp>

#include <cstdint>
#include <vector>

namespace retablo {

// A picture in memory: RGBA, 8 bits a channel, rows from the top down.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A rectangle in screen pixels: lower left corner and size (as the interface's Rect).
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    float right() const { return x + width; }
    float top() const { return y + height; }
};

// A transparent picture drawn into first and then laid over another, turned (an element the
// interface rotates, with what it holds): RGBA, premultiplied by alpha, rows from the top down.
struct Layer {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Clear, at that size (kept storage is reused).
    void Reset(int width, int height);
};

// Forgets what Painter::DrawArt has resampled: the art it was drawn from is gone (every
// thread's copies go when that thread next draws art).
void ForgetResampledArt();

class Painter {
public:
    explicit Painter(Texture& target);
    // Draws into the layer, keeping what covers each pixel in its alpha.
    explicit Painter(Layer& target);
    int width() const { return width_; }
    int height() const { return height_; }

    // Drawing stays inside the clip, the whole picture to begin with.
    ScreenRect clip() const { return clip_; }
    void SetClip(const ScreenRect& clip);
    // The clip narrowed to its part inside rect.
    void IntersectClip(const ScreenRect& rect);

    // Fills the rectangle, its corners rounded by radius pixels (edges smoothed).
    void Fill(const ScreenRect& rect, const Color& colour, float radius = 0);
    // A border of width pixels inside the rectangle.
    void Border(const ScreenRect& rect, const Color& colour, float width);
    // The picture stretched over the rectangle, each pixel times the tint.
    void Draw(const ScreenRect& rect, const RgbaImage& picture, const Color& tint);
    // A picture that stays as it is until the engine resets (the app's art): what it
    // resamples to in each rectangle is kept, so drawing it again where it was costs a copy.
    void DrawArt(const ScreenRect& rect, const RgbaImage& picture, const Color& tint);
    // Tightly packed RGBA rows from the top down.
    void Draw(const ScreenRect& rect, const uint8_t* rgba, int width, int height, const Color& tint);
    // A texture (rows as Texture keeps them) stretched over the rectangle, times the tint.
    void Draw(const ScreenRect& rect, const Texture& texture, const Color& tint);
    // An alpha mask with its upper left corner at picture pixel (left, top) (rows down),
    // in the colour.
    void Mask(int left, int top, const uint8_t* mask, int width, int height, int pitch, const Color& colour);
    // A filled triangle given in screen pixels (edges smoothed), as icons' arrows.
    void Triangle(float ax, float ay, float bx, float by, float cx, float cy, const Color& colour);
    // The layer laid over the picture: its point (x, y) (screen terms: pixels from its lower
    // left) lands on toHere * (x, y, 1) of this picture; sampled bilinearly, its edges smoothed.
    // A transform that flattens it to a line draws nothing.
    void Compose(const Layer& layer, const glm::mat3& toHere);

private:
    struct Span {
        int x0, y0, x1, y1;  // picture pixels, rows down, half-open
    };
    Span Pixels(const ScreenRect& r) const;
    Span Within(const ScreenRect& r, const ScreenRect& bounds) const;
    void Blend(uint8_t* p, float r, float g, float b, float a) const;
    template <class Sample>
    void Stretch(const ScreenRect& rect, int sw, int sh, const Color& tint, Sample sample);

    uint8_t* pixels_;
    int width_, height_, bpp_;
    size_t stride_;
    ScreenRect clip_;
    bool layer_ = false;  // alpha is coverage, blended as the colour is
};

}  // namespace retablo
