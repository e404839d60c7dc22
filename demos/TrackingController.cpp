/*
 * Runs a tracking demo from kind_, fixed at construction. Awake finds the references that kind
 * uses, Update hands them to the shared helpers for the read-out and the surface move, and
 * SwitchCenterMode steps the session's center mode on request.
 */
#include "demos/TrackingController.h"

#include "demos/TrackingDemo.h"

namespace Demos {

using namespace retablo;

void TrackingController::Awake() {
    if (Session) {
        GameObject& root = Session->gameObject();
        if (kind_.surface) tracker = Ref<SurfaceTracker>(root.GetComponentInChildren<SurfaceTracker>(true));
        else vioCamera = Ref<MotionTrackerCamera>(root.GetComponentInChildren<MotionTrackerCamera>(true));
    }
    if (kind_.imageTarget)
        if (GameObject* target = GameObject::Find("ImageTarget"))
            controllerNamecard = Ref<ImageTargetController>(target->GetComponent<ImageTargetController>());
    // Both drags stay off on a surface, where MoveOnSurface already answers the moving finger;
    // with them on, two mechanisms would move the same object.
    const bool motion = !kind_.surface;
    TurnOnGestures(TouchControl.get(), motion, motion, true, true);
}

std::string TrackingController::StatusText() const {
    const std::string nl = kNewline;
    if (kind_.surface)
        return CenterModeLine(Session.get()) + nl + nl + "Gesture Instruction" + nl + "\tMove on Surface: One Finger Move" +
               nl + "\tRotate: Two Finger Horizontal Move" + nl + "\tScale: Two Finger Pinch";
    return DeviceTypeLine(vioCamera.get()) + nl + TrackingStatusLine(Session.get()) + nl + CenterModeLine(Session.get()) +
           nl + nl + "Gesture Instruction" + nl + "\tMove in View: One Finger Move" + nl +
           "\tMove Near/Far: Two Finger Vertical Move" + nl + "\tRotate: Two Finger Horizontal Move" + nl +
           "\tScale: Two Finger Pinch";
}

void TrackingController::Update() {
    if (Status) Status->text = StatusText();
    if (kind_.surface) MoveOnSurface(tracker.get(), Session.get());
}

void TrackingController::SwitchCenterMode() {
    if (!Session) return;
    // The target goes in as a pointer because it may be null, as when Awake met no object
    // "ImageTarget".
    if (kind_.imageTarget) NextCenterModeWithTarget(*Session, controllerNamecard.get());
    else NextCameraOrWorldRoot(*Session);
}

}  // namespace Demos
