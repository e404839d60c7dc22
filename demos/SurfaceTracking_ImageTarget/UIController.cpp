/*
 * Registers this scene's controller as a Behaviour; kKind adds the name card's field.
 */
#include "demos/SurfaceTracking_ImageTarget/UIController.h"

namespace SurfaceTracking_ImageTarget {

RETABLO_CLASS(UIController, retablo::Behaviour) { Demos::DescribeTrackingController(c, UIController::kKind); }

}  // namespace SurfaceTracking_ImageTarget
