// The MapBuilding_Sparse_Dense scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h),
//                                                        with the sparse-map worker and the dense-map builder
//   SparseMap                   the controller of the map being built, attached to the worker
//   Cube                        the marker: a 0.1 m cube with the touch-gesture controller
//   MapBuilding_Sparse_DenseSample the demo
//   Canvas
//     MoveLocation              button: SwitchMoveLocation
#include "demos/DemoRig.h"
#include "demos/MapBuilding_Sparse_Dense/MapBuilding_Sparse_DenseSample.h"
#include "platform/input/TouchController.h"
#include "platform/render/Mesh.h"

namespace MapBuilding_Sparse_Dense {
namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.sparse = true, .dense = true});
    SparseMapController& map = GameObject::Create("SparseMap").AddComponent<SparseMapController>();
    map.SourceType = SparseMapController::DataSource::MapBuilder;
    map.SetMapWorker(rig.session->gameObject().GetComponentInChildren<SparseMapWorker>(true));

    GameObject& cube = GameObject::Create("Cube");
    cube.transform().SetPosition({0, 1.2f, 1.5f});
    cube.transform().SetLocalScale(glm::vec3(0.1f));
    cube.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
    cube.AddComponent<MeshRenderer>();
    TouchController& touch = cube.AddComponent<TouchController>();

    MapBuilding_Sparse_DenseSample& sample = GameObject::Create("MapBuilding_Sparse_DenseSample").AddComponent<MapBuilding_Sparse_DenseSample>();
    sample.Status = Ref<Text>(rig.status);
    sample.Session = Ref<ARSession>(rig.session);
    sample.TouchControl = Ref<TouchController>(touch);
    Demos::MakeButton("MoveLocation", *rig.canvas).onClick.Bind(sample, "SwitchMoveLocation");
}

const bool registered = SceneManager::Register("MapBuilding_Sparse_Dense", Build);

}  // namespace
}  // namespace MapBuilding_Sparse_Dense
