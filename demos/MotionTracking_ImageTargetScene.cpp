// The MotionTracking_ImageTarget scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h)
//   ImageTarget                 the printed name card (image "namecard", 1.6 times as wide as
//                               high), loaded into the session's image tracker
//   Model                       the moved object: a 0.2 m cube with the touch-gesture controller, 1 m ahead
//   UIController                the controller
//   Canvas
//     CenterMode                button: SwitchCenterMode
#include "demos/DemoRig.h"
#include "demos/MotionTracking_ImageTarget/UIController.h"
#include "platform/input/TouchController.h"
#include "platform/render/Mesh.h"

namespace MotionTracking_ImageTarget {
namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.surface = false});
    ImageTracker& images = GameObject::Create("ImageTracker", &rig.session->gameObject()).AddComponent<ImageTracker>();
    GameObject& target = GameObject::Create("ImageTarget");
    target.transform().SetPosition({0, 0.76f, 1.6f});
    ImageTargetController& card = target.AddComponent<ImageTargetController>();
    card.targetName = "namecard";
    card.size = {0.088f, 0.055f};
    card.tracker = Ref<ImageTracker>(images);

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

const bool registered = SceneManager::Register("MotionTracking_ImageTarget", Build);

}  // namespace
}  // namespace MotionTracking_ImageTarget
