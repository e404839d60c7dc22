// The MapBuilding_Sparse scene.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h),
//                                                        with the sparse-map worker
//   SparseMap                   the controller of the map being built, attached to the worker
//   Cube                        the marker: a 0.1 m cube with the touch-gesture controller
//   MapBuilding_SparseSample    the demo
#include "demos/DemoRig.h"
#include "demos/MapBuilding_Sparse/MapBuilding_SparseSample.h"

namespace MapBuilding_Sparse {

using namespace retablo;

namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.sparse = true, .dense = false});
    TouchController& touch = Demos::BuildMapBuildingMarker(rig);
    Demos::BuildController<MapBuilding_SparseSample>("MapBuilding_SparseSample", rig, touch);
}

const bool registered = SceneManager::Register("MapBuilding_Sparse", Build);

}  // namespace
}  // namespace MapBuilding_Sparse
