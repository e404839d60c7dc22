#pragma once
// The SurfaceTracking demo's controller: the tracking demos' controller (TrackingController.h)
// on the surface tracker, without an image target.
#include "demos/TrackingController.h"

namespace SurfaceTracking {

class UIController : public Demos::TrackingController {
public:
    static constexpr Demos::TrackingDemoKind kKind{.surface = true, .imageTarget = false};
    UIController() : TrackingController(kKind) {}
};

}  // namespace SurfaceTracking
