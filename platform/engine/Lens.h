#pragma once
// A camera's lens: where it looks from and how the screen maps onto the world, which is all
// that the touch-gesture controller and rays through the screen need of a camera. The
// renderer's Camera is one, with what it draws added.
//
// A perspective projection from the object's placement (looking along its +z, up its +y)
// onto the screen, origin at the lower left, in pixels. The defaults are the phone's camera
// as the simulated world sees it: 60 degrees vertically at the screen's aspect, from 0.05 m
// to 5 m.
#include "platform/engine/Engine.h"
#include "platform/engine/Ray.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace retablo {

class Lens : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.05f;
    float farClipPlane = 5;

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    // From the lens's position through the screen point (pixels), in world space.
    Ray ScreenPointToRay(const glm::vec2& screen) const;
    // Pixels from the lower left, and z the distance in front of the lens (negative behind
    // it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // World to camera space, with the lens looking down its -z as projections expect.
    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 projectionMatrix() const;
};

}  // namespace retablo
