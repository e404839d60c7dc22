// The SurfaceTracking scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h), with the surface tracker
//   Model                       the moved object, drawn from Models/Model.gltf, with the touch-gesture controller, the surface tracker's target, on the table ahead
//   UIController                the controller
//   Canvas
//     CenterMode                button: SwitchCenterMode
#include "demos/DemoRig.h"
#include "demos/SurfaceTracking/UIController.h"

namespace SurfaceTracking {

using namespace retablo;

namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.surface = true});
    TouchController& touch = Demos::BuildModel({0, 0.75f, 1.6f});
    rig.session->gameObject().GetComponentInChildren<SurfaceTracker>()->Target = Ref<GameObject>(touch.gameObject());
    Demos::BuildTrackingController<UIController>(rig, touch);
}

const bool registered = SceneManager::Register("SurfaceTracking", Build);

}  // namespace
}  // namespace SurfaceTracking
