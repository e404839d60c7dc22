// The MotionTracking scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h)
//   Model                       the moved object, drawn from Models/Model.gltf, with the touch-gesture controller, 1 m ahead
//   UIController                the controller
//   Canvas
//     CenterMode                button: SwitchCenterMode
#include "demos/DemoRig.h"
#include "demos/MotionTracking/UIController.h"

namespace MotionTracking {

using namespace retablo;

namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.surface = false});
    TouchController& touch = Demos::BuildModel({0, 1.5f, 1});
    Demos::BuildTrackingController<UIController>(rig, touch);
}

const bool registered = SceneManager::Register("MotionTracking", Build);

}  // namespace
}  // namespace MotionTracking
