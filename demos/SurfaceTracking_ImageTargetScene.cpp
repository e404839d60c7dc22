// The SurfaceTracking_ImageTarget scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h), with the surface tracker
//   ImageTarget                 the printed name card (image "namecard", 1.6 times as wide as
//                               high), loaded into the session's image tracker
//   Model                       the moved object, drawn from Models/Model.gltf, with the touch-gesture controller, the surface tracker's target, on the table ahead
//   UIController                the controller
//   Canvas
//     CenterMode                button: SwitchCenterMode
#include "demos/DemoRig.h"
#include "demos/SurfaceTracking_ImageTarget/UIController.h"

namespace SurfaceTracking_ImageTarget {

using namespace retablo;

namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.surface = true});
    Demos::BuildNameCard(rig);
    TouchController& touch = Demos::BuildModel({0, 0.75f, 1.6f});
    rig.session->gameObject().GetComponentInChildren<SurfaceTracker>()->Target = Ref<GameObject>(touch.gameObject());
    Demos::BuildTrackingController<UIController>(rig, touch);
}

const bool registered = SceneManager::Register("SurfaceTracking_ImageTarget", Build);

}  // namespace
}  // namespace SurfaceTracking_ImageTarget
