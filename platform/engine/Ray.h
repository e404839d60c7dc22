#pragma once
// A half-line in world space: cameras cast them through screen points, physics and the AR
// services intersect them.
#include <glm/vec3.hpp>

namespace retablo {

struct Ray {
    glm::vec3 origin{0, 0, 0};
    glm::vec3 direction{0, 0, 1};  // unit length
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace retablo
