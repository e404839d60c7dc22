// The SurfaceTracking_ImageTarget scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h), with the surface tracker
//   ImageTarget                 the printed name card (image "namecard", 1.6 times as wide as
//                               high), loaded into the session's image tracker
//   Model                       the moved object: a 0.2 m cube with the touch-gesture controller, the surface tracker's target, on the table ahead
//   UIController                the controller
//   Canvas
//     CenterMode                button: SwitchCenterMode
#include "demos/DemoRig.h"
#include "demos/SurfaceTracking_ImageTarget/UIController.h"
#include "platform/input/TouchController.h"
#include "platform/render/Mesh.h"

namespace SurfaceTracking_ImageTarget {
namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.surface = true});
    ImageTracker& images = GameObject::Create("ImageTracker", &rig.session->gameObject()).AddComponent<ImageTracker>();
    GameObject& target = GameObject::Create("ImageTarget");
    target.transform().SetPosition({0, 0.76f, 1.6f});
    ImageTargetController& card = target.AddComponent<ImageTargetController>();
    card.targetName = "namecard";
    card.size = {0.088f, 0.055f};
    card.tracker = Ref<ImageTracker>(images);

    GameObject& model = GameObject::Create("Model");
    model.transform().SetPosition({0, 0.75f, 1.6f});
    GameObject& look = GameObject::Create("Look", &model);
    look.transform().SetLocalScale(glm::vec3(0.2f));
    look.transform().SetLocalPosition({0, 0.1f, 0});
    look.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
    look.AddComponent<MeshRenderer>();
    TouchController& touch = model.AddComponent<TouchController>();
    rig.session->gameObject().GetComponentInChildren<SurfaceTracker>()->Target = Ref<GameObject>(model);

    UIController& ui = GameObject::Create("UIController").AddComponent<UIController>();
    ui.Status = Ref<Text>(rig.status);
    ui.Session = Ref<ARSession>(rig.session);
    ui.TouchControl = Ref<TouchController>(touch);
    Demos::MakeButton("CenterMode", *rig.canvas).onClick.Bind(ui, "SwitchCenterMode");
}

const bool registered = SceneManager::Register("SurfaceTracking_ImageTarget", Build);

}  // namespace
}  // namespace SurfaceTracking_ImageTarget
