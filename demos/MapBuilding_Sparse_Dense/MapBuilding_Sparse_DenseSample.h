#pragma once
// The sparse-and-dense map-building demo: the map-building sample with the dense-map builder
// meshing alongside, and SwitchMoveLocation between the sparse map and the dense mesh.
#include "demos/MapBuildingSample.h"

namespace MapBuilding_Sparse_Dense {

class MapBuilding_Sparse_DenseSample : public Demos::MapBuildingSample {
public:
    static constexpr bool kWithDense = true;
    MapBuilding_Sparse_DenseSample() : MapBuildingSample(kWithDense) {}
};

}  // namespace MapBuilding_Sparse_Dense
