/*
 * Maps between screen pixels and world space using the object's placement, the vertical field of
 * view and the screen's size. ScreenPointToRay and WorldToScreenPoint work the same perspective in
 * opposite directions, and the two matrices state it for drawing. Nothing is cached, so each call
 * follows the current transform and screen.
 */
#include "platform/engine/Lens.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace retablo {

int Lens::pixelWidth() const { return Screen::width(); }
int Lens::pixelHeight() const { return Screen::height(); }
float Lens::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Ray Lens::ScreenPointToRay(const glm::vec2& screen) const {
    const Transform& t = gameObject().transform();
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float nx = 2.f * screen.x / static_cast<float>(pixelWidth()) - 1.f;
    const float ny = 2.f * screen.y / static_cast<float>(pixelHeight()) - 1.f;
    // The point on the plane one unit ahead. The middle of the screen gives nx = ny = 0, hence
    // local (0, 0, 1), which the rotation turns into the lens's own +z.
    glm::vec3 local{nx * tanHalf * aspect(), ny * tanHalf, 1.f};
    glm::quat r = t.rotation();
    return {t.position(), glm::normalize(r * local)};
}

glm::vec3 Lens::WorldToScreenPoint(const glm::vec3& world) const {
    const Transform& t = gameObject().transform();
    glm::vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    // A point level with the lens has no projection, so this returns before the divisions by
    // local.z.
    if (std::abs(local.z) < 1e-12f) return {0, 0, 0};
    const float nx = local.x / (local.z * tanHalf * aspect());
    const float ny = local.y / (local.z * tanHalf);
    return {(nx + 1.f) * 0.5f * static_cast<float>(pixelWidth()), (ny + 1.f) * 0.5f * static_cast<float>(pixelHeight()),
            local.z};
}

glm::mat4 Lens::worldToCameraMatrix() const {
    // Only position and rotation are taken, so the object's scale does not reach the view.
    const Transform& t = gameObject().transform();
    glm::mat4 camToWorld = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    // The lens looks along +z; a view matrix looks along -z.
    return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(camToWorld);
}

glm::mat4 Lens::projectionMatrix() const {
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

RETABLO_CLASS(Lens, Behaviour) {
    c.Field("fieldOfView", &Lens::fieldOfView);
    c.Field("nearClipPlane", &Lens::nearClipPlane);
    c.Field("farClipPlane", &Lens::farClipPlane);
}

}  // namespace retablo
