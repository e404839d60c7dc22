/*
 * Controls a demo in which one finger slides an object across a tracked surface and two fingers
 * turn or scale it. Awake looks up the surface tracker and the name card's controller once, and
 * Update and SwitchCenterMode then use those references. The actual work is left to the shared
 * Demos helpers.
 */
#include "demos/SurfaceTracking_ImageTarget/UIController.h"

#include "demos/TrackingDemo.h"

namespace SurfaceTracking_ImageTarget {

using namespace retablo;

void UIController::Awake() {
    if (Session) tracker = Ref<SurfaceTracker>(Session->gameObject().GetComponentInChildren<SurfaceTracker>(true));
    if (GameObject* target = GameObject::Find("ImageTarget"))
        controllerNamecard = Ref<ImageTargetController>(target->GetComponent<ImageTargetController>());
    // Only two-finger scale and rotate are on. One-finger drag stays off because MoveOnSurface
    // already uses that touch, and both would move the object.
    Demos::TurnOnGestures(TouchControl.get(), false, false, true, true);
}

std::string UIController::StatusText() const {
    const std::string nl = Demos::kNewline;
    return Demos::CenterModeLine(Session.get()) + nl + nl + "Gesture Instruction" + nl +
           "\tMove on Surface: One Finger Move" + nl + "\tRotate: Two Finger Horizontal Move" + nl +
           "\tScale: Two Finger Pinch";
}

void UIController::Update() {
    if (Status) Status->text = StatusText();
    Demos::MoveOnSurface(tracker.get(), Session.get());
}

void UIController::SwitchCenterMode() {
    if (!Session) return;
    Demos::NextCenterModeWithTarget(*Session, controllerNamecard.get());
}

RETABLO_CLASS(UIController, Behaviour) {
    c.Field("Status", &UIController::Status);
    c.Field("Session", &UIController::Session);
    c.Field("TouchControl", &UIController::TouchControl);
    c.Field("tracker", &UIController::tracker);
    c.Field("controllerNamecard", &UIController::controllerNamecard);
    c.Operation("SwitchCenterMode", &UIController::SwitchCenterMode);
}

}  // namespace SurfaceTracking_ImageTarget
