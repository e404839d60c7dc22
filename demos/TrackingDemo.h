#pragma once
// What the tracking demos' controllers share: the lines of their read-outs, the switch of
// the AR session's center mode, the one-finger touch that moves things, and the gestures.
#include "platform/ar/AR.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/ar/SurfaceTracker.h"
#include "platform/engine/Input.h"
#include "platform/input/TouchController.h"

#include <optional>
#include <string>

namespace Demos {

using retablo::ARSession;
using retablo::GameObject;
using retablo::ImageTargetController;
using retablo::MotionTrackerCamera;
using retablo::SparseMapWorker;
using retablo::SurfaceTracker;
using retablo::Touch;
using retablo::TouchController;

// The environment's newline, between the lines of a read-out.
inline constexpr const char* kNewline = "\n";

// "VIO Device Type: " and the device type chosen, or "-" while there is none.
std::string DeviceTypeLine(const MotionTrackerCamera* camera);
// "Tracking Status: " and the world root's status, or "-" without a session or world root.
std::string TrackingStatusLine(const ARSession* session);
// "CenterMode: " and the session's center mode ("-" without a session).
std::string CenterModeLine(const ARSession* session);

// Center mode switches. Without an image target: on to the next of camera and world root.
// With one: on to the next mode but external control, pointing the center target at the
// image target when the mode becomes specific target.
void NextCameraOrWorldRoot(ARSession& session);
void NextCenterModeWithTarget(ARSession& session, ImageTargetController* target);

// The one touch on the screen when it is off the interface and moving, else none.
std::optional<Touch> SingleMovingTouch();
// A screen position in pixels as a point in view (0 to 1 on each axis, origin lower left).
glm::vec2 PointInView(const glm::vec2& screen);

// Turns on the gesture controller for the object that carries it, through the main camera.
void TurnOnGestures(TouchController* control, bool oneFingerDrag, bool twoFingerDrag, bool twoFingerScale,
                    bool twoFingerRotate);

// The surface scenes' one-finger move: the moving touch's point, as a camera-image point of
// the current frame, is what the surface tracker aligns its target to.
void MoveOnSurface(SurfaceTracker* tracker, const ARSession* session);

// The map-building scenes' move onto the sparse map: the worker's localized map hit-tested
// at the point in view, the marker put at the first point found, in world coordinates.
// False, and nothing moved, without a worker, a localized map or a hit.
bool MoveOntoSparseMap(SparseMapWorker* worker, GameObject& marker, const glm::vec2& pointInView);
// "Sparse Point Cloud Count: " and the localized map's point count, or "-" without one.
std::string SparsePointCountLine(const SparseMapWorker* worker);

}  // namespace Demos
