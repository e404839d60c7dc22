#pragma once
// The SurfaceTracking demo's controller: its read-out, the gestures of the object that carries the
// touch-gesture controller, the one-finger move across the tracked surface, and the button
// that switches the AR session's center mode through camera and world root.
#include "platform/ar/AR.h"
#include "platform/ar/Session.h"
#include "platform/ar/SurfaceTracker.h"
#include "platform/engine/Engine.h"
#include "platform/input/TouchController.h"
#include "platform/ui/UI.h"

#include <string>

namespace SurfaceTracking {

using retablo::ARSession;
using retablo::Behaviour;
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

    void SwitchCenterMode();
    // The read-out as it stands now.
    std::string StatusText() const;

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace SurfaceTracking
