#pragma once
// The four tracking demos' controller, one design configured by two switches: the surface
// tracker or the motion-tracking camera, and with or without the image target "ImageTarget".
// Each scene's UIController is this controller configured for its scene, registered with
// the fields its configuration has (DescribeTrackingController).
//
// On creation it takes the first surface tracker (surface) or motion-tracking camera
// (motion) found under the session, and the image-target controller of the object
// "ImageTarget" (with a target), and turns on the gestures of the object that carries the
// touch-gesture controller: two-finger scale and rotate on a surface, all four in motion.
// Every frame it writes the read-out (motion: the device, the tracking status and the center
// mode; surface: the center mode) and, on a surface, aligns the tracker's target to a
// moving finger. SwitchCenterMode moves on through camera and world root or, with a target,
// through every mode but external control, pointing the center target at the image target.
#include "platform/ar/AR.h"
#include "platform/ar/Session.h"
#include "platform/ar/SurfaceTracker.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"
#include "platform/input/TouchController.h"
#include "platform/ui/UI.h"

#include <string>

namespace Demos {

using retablo::ARSession;
using retablo::Behaviour;
using retablo::ImageTargetController;
using retablo::MotionTrackerCamera;
using retablo::Ref;
using retablo::SurfaceTracker;
using retablo::Text;
using retablo::TouchController;

struct TrackingDemoKind {
    bool surface = false;      // the surface tracker, else the motion-tracking camera
    bool imageTarget = false;  // the scene's image target "ImageTarget"
};

class TrackingController : public Behaviour {
public:
    Ref<Text> Status;
    Ref<ARSession> Session;
    Ref<TouchController> TouchControl;
    Ref<SurfaceTracker> tracker;                    // surface: the first under the session
    Ref<MotionTrackerCamera> vioCamera;             // motion: the first under the session
    Ref<ImageTargetController> controllerNamecard;  // with a target: of the object "ImageTarget"

    void SwitchCenterMode();
    // The read-out as it stands now.
    std::string StatusText() const;

protected:
    explicit TrackingController(TrackingDemoKind kind) : kind_(kind) {}
    void Awake() override;
    void Update() override;

private:
    TrackingDemoKind kind_;
};

// A scene's controller's fields, in the order its scene declares them, as its kind has them,
// and SwitchCenterMode.
template <class C>
void DescribeTrackingController(retablo::ClassBuilder<C>& c, TrackingDemoKind kind) {
    c.Field("Status", static_cast<Ref<Text> C::*>(&C::Status));
    c.Field("Session", static_cast<Ref<ARSession> C::*>(&C::Session));
    c.Field("TouchControl", static_cast<Ref<TouchController> C::*>(&C::TouchControl));
    if (kind.surface) c.Field("tracker", static_cast<Ref<SurfaceTracker> C::*>(&C::tracker));
    else c.Field("vioCamera", static_cast<Ref<MotionTrackerCamera> C::*>(&C::vioCamera));
    if (kind.imageTarget)
        c.Field("controllerNamecard", static_cast<Ref<ImageTargetController> C::*>(&C::controllerNamecard));
    c.Operation("SwitchCenterMode", static_cast<void (C::*)()>(&C::SwitchCenterMode));
}

}  // namespace Demos
