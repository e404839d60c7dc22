#pragma once
// A small software renderer: flat-shaded triangles, feature points and lines in world space,
// drawn with a depth buffer into an RGB picture. It knows nothing of scenes; Camera gathers
// what a camera sees into a RenderInput.
#include "platform/engine/Color.h"
#include "platform/render/Texture.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace retablo {

struct RenderTriangle {
    glm::vec3 a, b, c;
    Color color;
    bool lit = true;  // shaded by the light; false keeps the colour as it is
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
    // Towards the light; shading also keeps some light everywhere.
    glm::vec3 lightDirection{0.3f, 0.9f, -0.4f};
    std::vector<RenderTriangle> triangles;
    std::vector<RenderPoint> points;
    std::vector<RenderLine> lines;
};

// Renders into the texture, filling it whole.
void RenderScene(const RenderInput& input, Texture& target);

}  // namespace retablo
