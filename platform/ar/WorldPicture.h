#pragma once
// The simulated world in a camera's picture: what the live camera image shows. A camera
// with an enabled CameraImageRenderer on its object or below it shows the world as the
// phone's camera sees it, from the device pose, with the scene's objects drawn over it from
// the same pose (the AR camera stands where the phone does).
#include "platform/ar/Vision.h"
#include "platform/ar/World.h"
#include "platform/render/Renderer.h"

namespace retablo {

// Adds the world's surfaces (shaded boxes), image targets and feature points, seen from
// view, to the input, and points the input's eye and projection at view.
void AddWorldToPicture(const World& world, const WorldView& view, RenderInput& in);

// A camera frame from outside (CameraInput.h) in the world's stead: the frame fills the
// background, and the input's eye and projection are the frame's camera (k) standing where
// view does.
void AddCameraFrame(const vision::Image& frame, const vision::Intrinsics& k, const WorldView& view, RenderInput& in);

inline const Color kFeaturePointColor{1, 0.85f, 0.1f, 1};
inline const Color kImageTargetColor{0.95f, 0.95f, 0.95f, 1};

}  // namespace retablo
