#pragma once
// The MotionTracking demo's controller: the tracking demos' controller (TrackingController.h)
// on the motion-tracking camera, without an image target.
#include "demos/TrackingController.h"

namespace MotionTracking {

class UIController : public Demos::TrackingController {
public:
    static constexpr Demos::TrackingDemoKind kKind{.surface = false, .imageTarget = false};
    UIController() : TrackingController(kKind) {}
};

}  // namespace MotionTracking
