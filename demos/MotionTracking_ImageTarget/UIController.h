#pragma once
// The MotionTracking_ImageTarget demo's controller: the tracking demos' controller (TrackingController.h)
// on the motion-tracking camera, with the image target.
#include "demos/TrackingController.h"

namespace MotionTracking_ImageTarget {

class UIController : public Demos::TrackingController {
public:
    static constexpr Demos::TrackingDemoKind kKind{.surface = false, .imageTarget = true};
    UIController() : TrackingController(kKind) {}
};

}  // namespace MotionTracking_ImageTarget
