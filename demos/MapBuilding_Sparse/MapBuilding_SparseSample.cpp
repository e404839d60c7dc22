/*
 * Registers the sparse sample; kWithDense is false, so the dense fields are left out.
 */
#include "demos/MapBuilding_Sparse/MapBuilding_SparseSample.h"

namespace MapBuilding_Sparse {

RETABLO_CLASS(MapBuilding_SparseSample, retablo::Behaviour) {
    Demos::DescribeMapBuildingSample(c, MapBuilding_SparseSample::kWithDense);
}

}  // namespace MapBuilding_Sparse
