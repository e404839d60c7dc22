#pragma once
// The SurfaceTracking_ImageTarget demo's controller: the tracking demos' controller (TrackingController.h)
// on the surface tracker, with the image target.
#include "demos/TrackingController.h"

namespace SurfaceTracking_ImageTarget {

class UIController : public Demos::TrackingController {
public:
    static constexpr Demos::TrackingDemoKind kKind{.surface = true, .imageTarget = true};
    UIController() : TrackingController(kKind) {}
};

}  // namespace SurfaceTracking_ImageTarget
