#pragma once
// A small software renderer: flat-shaded or textured triangles, feature points and lines in world space,
// drawn with a depth buffer into an RGB picture. It knows nothing of scenes; Camera gathers
// what a camera sees into a RenderInput.
#include "platform/engine/Color.h"
#include "platform/render/Texture.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace retablo {

// A picture a triangle shows: pixels the caller keeps alive while the scene renders, rows
// from the top down, 3 (RGB) or 4 (RGBA; alpha is used only by a blended triangle) bytes a
// pixel.
struct RenderImage {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0, bytesPerPixel = 4;
    size_t stride = 0;
    explicit operator bool() const { return pixels && width > 0 && height > 0; }
    static RenderImage Of(const Texture& t) {
        return {t.GetRawTextureData().data(), t.width(), t.height(), BytesPerPixel(t.format()), static_cast<size_t>(t.stride())};
    }
    static RenderImage Rgba(const uint8_t* pixels, int width, int height) {
        return {pixels, width, height, 4, static_cast<size_t>(width) * 4};
    }
};

struct RenderTriangle {
    glm::vec3 a, b, c;
    Color color;
    bool lit = true;  // shaded by the light; false keeps the colour as it is
    // With an image: each pixel is the image at the point's texture coordinates (u right,
    // v up, 0 to 1, interpolated in perspective) times the colour.
    RenderImage image{};
    glm::vec2 uvA{0, 0}, uvB{0, 0}, uvC{0, 0};
    // See-through where the image is (its alpha times the colour's): drawn after every
    // solid triangle, farthest first, over what is there; only where it is mostly opaque
    // does it hide what comes behind it later.
    bool blend = false;
};

struct RenderPoint {
    glm::vec3 position;
    Color color;
};

// Drawn over everything, as selection outlines are.
struct RenderLine {
    glm::vec3 a, b;
    Color color;
    float width = 4;  // pixels on a 1920-pixel-high picture
};

struct RenderInput {
    glm::mat4 worldToClip{1};  // projection times view, looking down -z as projections do
    glm::vec3 eye{0, 0, 0};
    Color background{0.19f, 0.3f, 0.47f, 1};
    // When set, fills the background in the colour's stead (a camera's frame): scaled to
    // cover the whole picture and centred, what overflows cut off, as a phone shows it.
    RenderImage backgroundImage{};
    // Towards the light; shading also keeps some light everywhere.
    glm::vec3 lightDirection{0.3f, 0.9f, -0.4f};
    std::vector<RenderTriangle> triangles;
    std::vector<RenderPoint> points;
    std::vector<RenderLine> lines;
    // What keeps the triangles' images alive while the scene renders, when no one else does.
    std::vector<std::shared_ptr<const void>> held;
};

// Renders into the texture, filling it whole.
void RenderScene(const RenderInput& input, Texture& target);

// Whether triangles are drawn by the build of the drawing for processors with AVX2 (the
// default where the processor has it) or by the plain one, which draws the same pixels; for
// tests of that, before any picture is drawn on another thread. Returns whether the AVX2
// build is now in use.
bool UseWideDrawing(bool wide);

}  // namespace retablo
