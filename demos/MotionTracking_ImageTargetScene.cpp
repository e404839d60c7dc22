// The MotionTracking_ImageTarget scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h)
//   ImageTarget                 the printed name card (image "namecard", 1.6 times as wide as
//                               high), loaded into the session's image tracker
//   Model                       the moved object, drawn from Models/Model.gltf, with the touch-gesture controller, 1 m ahead
//   UIController                the controller
//   Canvas
//     CenterMode                button: SwitchCenterMode
#include "demos/DemoRig.h"
#include "demos/MotionTracking_ImageTarget/UIController.h"

namespace MotionTracking_ImageTarget {

using namespace retablo;

namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.surface = false});
    Demos::BuildNameCard(rig);
    TouchController& touch = Demos::BuildModel({0, 1.5f, 1});
    Demos::BuildTrackingController<UIController>(rig, touch);
}

const bool registered = SceneManager::Register("MotionTracking_ImageTarget", Build);

}  // namespace
}  // namespace MotionTracking_ImageTarget
