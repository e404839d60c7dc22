// The MotionTracking scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h)
//   Model                       the moved object: a 0.2 m cube with the touch-gesture controller, 1 m ahead
//   UIController                the controller
//   Canvas
//     CenterMode                button: SwitchCenterMode
#include "demos/DemoRig.h"
#include "demos/MotionTracking/UIController.h"
#include "platform/input/TouchController.h"
#include "platform/render/Mesh.h"

namespace MotionTracking {
namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.surface = false});

    GameObject& model = GameObject::Create("Model");
    model.transform().SetPosition({0, 1.5f, 1});
    GameObject& look = GameObject::Create("Look", &model);
    look.transform().SetLocalScale(glm::vec3(0.2f));
    look.transform().SetLocalPosition({0, 0.1f, 0});
    look.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
    look.AddComponent<MeshRenderer>();
    TouchController& touch = model.AddComponent<TouchController>();

    UIController& ui = GameObject::Create("UIController").AddComponent<UIController>();
    ui.Status = Ref<Text>(rig.status);
    ui.Session = Ref<ARSession>(rig.session);
    ui.TouchControl = Ref<TouchController>(touch);
    Demos::MakeButton("CenterMode", *rig.canvas).onClick.Bind(ui, "SwitchCenterMode");
}

const bool registered = SceneManager::Register("MotionTracking", Build);

}  // namespace
}  // namespace MotionTracking
