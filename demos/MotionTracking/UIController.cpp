/*
 * Registers the controller, described by the same kKind its constructor passes on.
 */
#include "demos/MotionTracking/UIController.h"

namespace MotionTracking {

RETABLO_CLASS(UIController, retablo::Behaviour) { Demos::DescribeTrackingController(c, UIController::kKind); }

}  // namespace MotionTracking
