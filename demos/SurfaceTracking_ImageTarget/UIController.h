#pragma once
// The SurfaceTracking_ImageTarget demo's controller: its read-out, the gestures of the object that carries the
// touch-gesture controller, the one-finger move across the tracked surface, and the button
// that switches the AR session's center mode through first target, camera, specific target (pointing the center target at the image target)
// and world root.
#include "platform/ar/AR.h"
#include "platform/ar/Session.h"
#include "platform/ar/SurfaceTracker.h"
#include "platform/engine/Engine.h"
#include "platform/input/TouchController.h"
#include "platform/ui/UI.h"

#include <string>

namespace SurfaceTracking_ImageTarget {

using retablo::ARSession;
using retablo::Behaviour;
using retablo::ImageTargetController;
using retablo::Ref;
using retablo::SurfaceTracker;
using retablo::Text;
using retablo::TouchController;

class UIController : public Behaviour {
public:
    Ref<Text> Status;
    Ref<ARSession> Session;
    Ref<TouchController> TouchControl;
    Ref<SurfaceTracker> tracker;  // the first under the session, found on creation
    Ref<ImageTargetController> controllerNamecard;  // of the object "ImageTarget"

    void SwitchCenterMode();
    // The read-out as it stands now.
    std::string StatusText() const;

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace SurfaceTracking_ImageTarget
