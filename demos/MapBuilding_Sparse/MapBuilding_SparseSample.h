#pragma once
// The sparse map-building demo: the map-building sample without the dense mesh.
#include "demos/MapBuildingSample.h"

namespace MapBuilding_Sparse {

class MapBuilding_SparseSample : public Demos::MapBuildingSample {
public:
    static constexpr bool kWithDense = false;
    MapBuilding_SparseSample() : MapBuildingSample(kWithDense) {}
};

}  // namespace MapBuilding_Sparse
