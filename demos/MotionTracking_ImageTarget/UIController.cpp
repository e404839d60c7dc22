/*
 * Registers the image-target demo's controller from the kKind that its constructor also uses.
 */
#include "demos/MotionTracking_ImageTarget/UIController.h"

namespace MotionTracking_ImageTarget {

RETABLO_CLASS(UIController, retablo::Behaviour) { Demos::DescribeTrackingController(c, UIController::kKind); }

}  // namespace MotionTracking_ImageTarget
