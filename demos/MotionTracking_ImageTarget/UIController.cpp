/*
 * Drives the motion-tracking demo that also has an image target. Awake gathers the session's
 * motion tracker and the target's controller, Update rewrites the read-out, and SwitchCenterMode
 * steps the session's center mode with that target taken into account.
 */
#include "demos/MotionTracking_ImageTarget/UIController.h"

#include "demos/TrackingDemo.h"

namespace MotionTracking_ImageTarget {

using namespace retablo;

void UIController::Awake() {
    if (Session) vioCamera = Ref<MotionTrackerCamera>(Session->gameObject().GetComponentInChildren<MotionTrackerCamera>(true));
    // Found by name, so an object called ImageTarget, as BuildNameCard creates, must exist by now;
    // otherwise controllerNamecard is left unchanged.
    if (GameObject* target = GameObject::Find("ImageTarget"))
        controllerNamecard = Ref<ImageTargetController>(target->GetComponent<ImageTargetController>());
    // All four gestures are on, matching the four instructions in the read-out; Update moves
    // nothing itself.
    Demos::TurnOnGestures(TouchControl.get(), true, true, true, true);
}

std::string UIController::StatusText() const {
    const std::string nl = Demos::kNewline;
    return Demos::DeviceTypeLine(vioCamera.get()) + nl + Demos::TrackingStatusLine(Session.get()) + nl +
           Demos::CenterModeLine(Session.get()) + nl + nl + "Gesture Instruction" + nl +
           "\tMove in View: One Finger Move" + nl + "\tMove Near/Far: Two Finger Vertical Move" + nl +
           "\tRotate: Two Finger Horizontal Move" + nl + "\tScale: Two Finger Pinch";
}

void UIController::Update() {
    if (Status) Status->text = StatusText();
}

void UIController::SwitchCenterMode() {
    // The session is dereferenced below and so must exist, while the target is handed over as a
    // pointer that may be null.
    if (!Session) return;
    Demos::NextCenterModeWithTarget(*Session, controllerNamecard.get());
}

RETABLO_CLASS(UIController, Behaviour) {
    c.Field("Status", &UIController::Status);
    c.Field("Session", &UIController::Session);
    c.Field("TouchControl", &UIController::TouchControl);
    c.Field("vioCamera", &UIController::vioCamera);
    c.Field("controllerNamecard", &UIController::controllerNamecard);
    c.Operation("SwitchCenterMode", &UIController::SwitchCenterMode);
}

}  // namespace MotionTracking_ImageTarget
