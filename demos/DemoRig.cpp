#include "demos/DemoRig.h"

#include "platform/ar/AR.h"
#include "platform/ui/SceneLoader.h"

namespace Demos {

Rig BuildRig(RigParts parts) {
    Rig rig;
    GameObject& s = GameObject::Create("ARSession");
    rig.session = &s.AddComponent<ARSession>();
    rig.session->centerMode = CenterMode::Camera;
    GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
    rig.session->worldRoot = Ref<WorldRootController>(GameObject::Create("WorldRoot", &s).AddComponent<WorldRootController>());
    if (parts.surface) GameObject::Create("SurfaceTracker", &s).AddComponent<SurfaceTracker>();
    if (parts.sparse) GameObject::Create("SparseWorker", &s).AddComponent<SparseMapWorker>();
    if (parts.dense) GameObject::Create("DenseBuilder", &s).AddComponent<DenseSpatialMapBuilder>();

    GameObject& camera = GameObject::Create("Main Camera");
    rig.camera = &camera.AddComponent<Camera>();
    rig.camera->isMain = true;
    rig.session->renderCamera = Ref<Camera>(rig.camera);
    GameObject::Create("CameraImage", &camera).AddComponent<CameraImageRenderer>();

    rig.canvas = &GameObject::Create("Canvas");
    rig.status = &GameObject::Create("Status", rig.canvas).AddComponent<Text>();
    AddBackToLauncher(*rig.canvas);
    return rig;
}

Button& MakeButton(const std::string& name, GameObject& parent) {
    GameObject& g = GameObject::Create(name, &parent);
    Image& image = g.AddComponent<Image>();
    Button& button = g.AddComponent<Button>();
    button.targetGraphic = Ref<Image>(image);
    return button;
}

Toggle& MakeToggle(const std::string& name, GameObject& parent, bool on) {
    GameObject& g = GameObject::Create(name, &parent);
    g.AddComponent<Image>();
    Toggle& toggle = g.AddComponent<Toggle>();
    toggle.SetIsOnWithoutNotify(on);
    return toggle;
}

}  // namespace Demos
