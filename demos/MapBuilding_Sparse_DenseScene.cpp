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

namespace MapBuilding_Sparse_Dense {

using namespace retablo;

namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.sparse = true, .dense = true});
    TouchController& touch = Demos::BuildMapBuildingMarker(rig);
    auto& sample = Demos::BuildController<MapBuilding_Sparse_DenseSample>("MapBuilding_Sparse_DenseSample", rig, touch);
    Button& move = Demos::MakeButton("MoveLocation", *rig.canvas);
    move.onClick.Bind(sample, "SwitchMoveLocation");
    Demos::PlaceControl(move.gameObject(), Demos::Corner::BottomLeft, "Points / mesh");
}

const bool registered = SceneManager::Register("MapBuilding_Sparse_Dense", Build);

}  // namespace
}  // namespace MapBuilding_Sparse_Dense
