#include "platform/ar/SurfaceTracker.h"

#include "platform/ar/World.h"
#include "platform/engine/Registry.h"

#include <algorithm>
#include <limits>

namespace retablo {

glm::vec2 ScreenToImagePoint(const glm::vec2& pointInView, const CameraParameters& parameters, float screenAspect,
                             bool horizontalFlip) {
    const glm::vec2 size = parameters.size;
    const bool turned = (size.x > size.y) != (screenAspect > 1);
    // The image as the screen shows it, in its own pixels.
    const glm::vec2 shown = turned ? glm::vec2(size.y, size.x) : size;
    // The share of the shown image that fills each screen axis: 1 on the axis it fits, less
    // on the one it is cropped along.
    const float shownAspect = shown.x / shown.y;
    const glm::vec2 share = shownAspect > screenAspect ? glm::vec2(screenAspect / shownAspect, 1)
                                                       : glm::vec2(1, shownAspect / screenAspect);
    glm::vec2 p = glm::vec2(0.5f) + (pointInView - glm::vec2(0.5f)) * share;  // 0 to 1 over the shown image
    if (horizontalFlip) p.x = 1 - p.x;
    // From the shown image (origin lower left) to the image (origin top left, y down).
    const glm::vec2 unit = turned ? glm::vec2(1 - p.y, 1 - p.x) : glm::vec2(p.x, 1 - p.y);
    return unit * size;
}

std::optional<glm::vec3> SurfaceTracker::HitHorizontalSurface(const glm::vec2& imagePoint,
                                                              const CameraParameters& parameters) {
    if (!(parameters.focalLength.x > 0 && parameters.focalLength.y > 0)) return std::nullopt;
    const World& world = World::Current();
    const glm::vec3 origin = world.devicePosition();
    const glm::vec3 local{(imagePoint.x - parameters.principalPoint.x) / parameters.focalLength.x,
                          (parameters.principalPoint.y - imagePoint.y) / parameters.focalLength.y, 1};
    const glm::vec3 dir = glm::normalize(world.deviceRotation() * local);
    if (!(dir.y < 0)) return std::nullopt;
    std::optional<glm::vec3> best;
    float nearest = std::numeric_limits<float>::infinity();
    for (const WorldSurface& s : world.surfaces) {
        if (!(origin.y > s.max.y)) continue;
        const float t = (s.max.y - origin.y) / dir.y;
        const glm::vec3 p = origin + dir * t;
        if (t < nearest && p.x >= s.min.x && p.x <= s.max.x && p.z >= s.min.z && p.z <= s.max.z) {
            nearest = t;
            best = glm::vec3(p.x, s.max.y, p.z);
        }
    }
    return best;
}

void SurfaceTracker::AlignTargetToCameraImagePoint(const glm::vec2& imagePoint) {
    if (!created_ || !Target) return;
    const ARSession* session = gameObject().GetComponentInParent<ARSession>();
    if (!session || !session->FrameCameraParameters()) return;
    if (auto hit = HitHorizontalSurface(imagePoint, *session->FrameCameraParameters()))
        Target->transform().SetPosition(*hit);
}

RETABLO_CLASS(SurfaceTracker, Behaviour) {
    c.Field("Target", &SurfaceTracker::Target);
    c.Property("TrackerCreated", [](const SurfaceTracker& t) { return t.TrackerCreated(); });
}

}  // namespace retablo
