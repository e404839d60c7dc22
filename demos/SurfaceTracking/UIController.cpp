/*
 * Registers the surface demo's controller as a Behaviour, kKind choosing its fields.
 */
#include "demos/SurfaceTracking/UIController.h"

namespace SurfaceTracking {

RETABLO_CLASS(UIController, retablo::Behaviour) { Demos::DescribeTrackingController(c, UIController::kKind); }

}  // namespace SurfaceTracking
