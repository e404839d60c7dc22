/*
 * Builds the objects that the tracking demo scenes share. A scene calls BuildRig first, because
 * BuildNameCard and BuildMapBuildingMarker work on the session it returns. BuildModel and
 * BuildMapBuildingMarker each hand back the TouchController of the object they make, for the scene
 * to pass to its own controller.
 */
#include "demos/DemoRig.h"

#include "platform/render/Mesh.h"
#include "platform/render/Model.h"
#include "platform/ui/Layout.h"
#include "platform/ui/SceneLoader.h"

namespace Demos {

using namespace retablo;

Rig BuildRig(RigParts parts) {
    Rig rig;
    GameObject& s = GameObject::Create("ARSession");
    rig.session = &s.AddComponent<ARSession>();
    rig.session->centerMode = CenterMode::Camera;
    GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
    rig.session->worldRoot = Ref<WorldRootController>(GameObject::Create("WorldRoot", &s).AddComponent<WorldRootController>());
    if (parts.surface) GameObject::Create("SurfaceTracker", &s).AddComponent<SurfaceTracker>();
    // BuildMapBuildingMarker looks this worker up under the session, so a scene that uses that
    // marker has to ask for sparse.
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
    // The read-out on a dark band under the way back, tall enough for the longest (nine
    // lines).
    MakeCanvas(*rig.canvas);
    // Both anchors lie on the canvas's top edge, so the band runs from 46 to 172 units below it,
    // 126 high, and stops 8 short of either side.
    Stretch(rig.status->gameObject(), {0, 1}, {1, 1}, {8, -172}, {-8, -46});
    rig.status->gameObject().AddComponent<Image>().color = {0, 0, 0, 0.45f};
    // The cast drops the fraction: a layout unit of 2.5 gives 27.5, so size 27.
    rig.status->fontSize = static_cast<int>(11 * LayoutUnit());
    rig.status->color = {1, 1, 1, 1};
    return rig;
}

void PlaceControl(GameObject& control, Corner corner, std::string caption) {
    const bool left = corner == Corner::BottomLeft;
    // The x offset changes sign with the corner, so the control is inset by 8 from whichever side
    // it is anchored to. A second control given the same corner lands on the first.
    Box(control, {left ? 0.f : 1.f, 0}, {left ? 0.f : 1.f, 0}, {left ? 8.f : -8.f, 12}, {164, 44});
    // A button takes precedence over a toggle; on an object with neither, the caption is dropped.
    if (auto* button = control.GetComponent<Button>()) button->caption = std::move(caption);
    else if (auto* toggle = control.GetComponent<Toggle>()) toggle->caption = std::move(caption);
}

ImageTargetController& BuildNameCard(const Rig& rig) {
    // BuildRig makes no image tracker, so the card brings its own.
    ImageTracker& images = GameObject::Create("ImageTracker", &rig.session->gameObject()).AddComponent<ImageTracker>();
    GameObject& target = GameObject::Create("ImageTarget");
    target.transform().SetPosition({0, 0.76f, 1.6f});
    ImageTargetController& card = target.AddComponent<ImageTargetController>();
    card.targetName = "namecard";
    card.size = {0.088f, 0.055f};
    card.tracker = Ref<ImageTracker>(images);
    return card;
}

TouchController& BuildModel(const glm::vec3& position) {
    GameObject& model = GameObject::Create("Model");
    model.transform().SetPosition(position);
    // The look is a child so that its scale and offset leave the transform of Model, which the
    // gestures act on, untouched.
    GameObject& look = GameObject::Create("Look", &model);
    // Drawn from Models/Model.gltf, standing on the object's origin; without it (its lack
    // said once, naming the file) a 0.2 m box stands in its place.
    if (!AddModel(look, kModelName)) {
        look.transform().SetLocalScale(glm::vec3(0.2f));
        // The cube is centred on its own origin, so half its 0.2 m height lifts its base to the
        // origin of Model.
        look.transform().SetLocalPosition({0, 0.1f, 0});
        look.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
        look.AddComponent<MeshRenderer>();
    }
    return model.AddComponent<TouchController>();
}

TouchController& BuildMapBuildingMarker(const Rig& rig) {
    SparseMapController& map = GameObject::Create("SparseMap").AddComponent<SparseMapController>();
    map.SourceType = SparseMapController::DataSource::MapBuilder;
    map.SetMapWorker(rig.session->gameObject().GetComponentInChildren<SparseMapWorker>(true));

    GameObject& cube = GameObject::Create("Cube");
    cube.transform().SetPosition({0, 1.2f, 1.5f});
    // With no raised child as in BuildModel, the cube is centred on its position: placed on a
    // surface, it reaches 0.05 m to either side.
    cube.transform().SetLocalScale(glm::vec3(0.1f));
    cube.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
    cube.AddComponent<MeshRenderer>();
    return cube.AddComponent<TouchController>();
}

}  // namespace Demos
