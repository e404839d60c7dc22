#pragma once
// The surface tracker, and the conversion from points on the screen to points of the camera
// image that it is asked with.
//
// The tracker knows the world's horizontal surfaces: the upward faces of the world's
// surfaces (World.h). Aligning its target to a camera-image point casts the phone camera's
// ray through that pixel, with the current frame's camera parameters of the AR session
// above the tracker, and puts the target (its position only) where the ray first meets such
// a face from above. A ray that meets none, a frame without camera parameters, a tracker
// without a session or not yet created, and a target that is absent leave the target where
// it is.
#include "platform/ar/Session.h"
#include "platform/engine/Engine.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace retablo {

// A point in view (0 to 1 on each axis, origin at the lower left of the portrait screen) as
// a pixel of the camera image (origin at the image's top left, y down, in the pixels of the
// camera parameters' size).
//
// The camera image fills the screen keeping its proportions, cropped evenly where it is
// wider or higher than the screen. An image whose orientation differs from the screen's (a
// landscape sensor image on a portrait screen, or the reverse) is shown turned a quarter
// turn clockwise: its top row along the screen's right edge, its left column along the top.
// With a horizontal flip the screen shows the image mirrored left to right. screenAspect is
// the rendering camera's width over height.
glm::vec2 ScreenToImagePoint(const glm::vec2& pointInView, const CameraParameters& parameters, float screenAspect,
                             bool horizontalFlip = false);

class SurfaceTracker : public Behaviour {
public:
    // Scene-set: the object that alignment moves.
    Ref<GameObject> Target;

    // Whether the tracker has been created (it is, once its object has woken).
    bool TrackerCreated() const { return created_; }
    void AlignTargetToCameraImagePoint(const glm::vec2& imagePoint);

    // Where the phone camera's ray through the image pixel first meets a horizontal surface
    // from above, with these camera parameters; none when it meets none.
    static std::optional<glm::vec3> HitHorizontalSurface(const glm::vec2& imagePoint, const CameraParameters& parameters);

protected:
    void Awake() override { created_ = true; }

private:
    bool created_ = false;
};

}  // namespace retablo
