#pragma once
// What every tracking demo scene is built on: the AR session with what runs under it, the
// main camera it renders with, and the interface canvas with the read-out and the way back.
//
//   ARSession                 the AR session, starting in the center mode Camera
//     MotionTracker           the motion-tracking camera
//     WorldRoot               the world root, which reports the tracking status
//     SurfaceTracker          (with surface) the surface tracker
//     SparseWorker            (with sparse) the sparse-map worker, building a map
//     DenseBuilder            (with dense) the dense-map builder
//   Main Camera               the main camera, placed at the phone's pose by the session
//     CameraImage             the live camera image
//   Canvas
//     Status                  the read-out
//     Back                    loads the launcher
// A scene's own controls go in the corners of the bottom edge (PlaceControl).
#include "kit/SceneKit.h"
#include "platform/ar/AR.h"
#include "platform/ar/DenseSpatialMap.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/ar/SurfaceTracker.h"
#include "platform/input/TouchController.h"
#include "platform/render/Camera.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"

#include <string>

namespace Demos {

using retablo::ARSession;
using retablo::Button;
using retablo::Camera;
using retablo::GameObject;
using retablo::ImageTargetController;
using retablo::Ref;
using retablo::Text;
using retablo::Toggle;
using retablo::TouchController;

struct RigParts {
    bool surface = false;
    bool sparse = false;
    bool dense = false;
};

struct Rig {
    ARSession* session = nullptr;
    Camera* camera = nullptr;
    GameObject* canvas = nullptr;
    Text* status = nullptr;
};

Rig BuildRig(RigParts parts);

// The image-target scenes' printed name card (image "namecard", 1.6 times as wide as high),
// lying on the table ahead, loaded into an image tracker under the session.
ImageTargetController& BuildNameCard(const Rig& rig);

// The tracking demos' moved object `Model`, standing at `position` and drawn from the model
// of its name (Models/Model.gltf: a 0.2 m stand-in box unless a real model is put there),
// carrying the touch-gesture controller that the scene's controller turns on.
inline constexpr const char* kModelName = "Model";
TouchController& BuildModel(const glm::vec3& position);

// The map-building scenes' controller of the map being built (`SparseMap`, on the session's
// worker) and their marker `Cube`: a 0.1 m cube carrying the touch-gesture controller.
TouchController& BuildMapBuildingMarker(const Rig& rig);

using Kit::MakeButton;
using Kit::MakeToggle;

// Where a demo's own controls stand: in the corners of the bottom edge, clear of the view.
enum class Corner { BottomLeft, BottomRight };
// Places a button or toggle of the canvas in that corner with its caption.
void PlaceControl(GameObject& control, Corner corner, std::string caption);

// A demo's controller on an object of its own, given the read-out, the session and the
// gestures of the object it moves.
template <class C>
C& BuildController(const std::string& name, const Rig& rig, TouchController& touch) {
    C& c = GameObject::Create(name).AddComponent<C>();
    c.Status = Ref<Text>(rig.status);
    c.Session = Ref<ARSession>(rig.session);
    c.TouchControl = Ref<TouchController>(touch);
    return c;
}

// A tracking demo's controller on `UIController`, with the `CenterMode` button bound to
// SwitchCenterMode.
template <class UI>
UI& BuildTrackingController(const Rig& rig, TouchController& touch) {
    UI& ui = BuildController<UI>("UIController", rig, touch);
    Button& centerMode = MakeButton("CenterMode", *rig.canvas);
    centerMode.onClick.Bind(ui, "SwitchCenterMode");
    PlaceControl(centerMode.gameObject(), Corner::BottomLeft, "Center mode");
    return ui;
}

}  // namespace Demos
