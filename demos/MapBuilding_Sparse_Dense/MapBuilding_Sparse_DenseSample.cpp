/*
 * Registers the sample with kWithDense true, adding the dense fields and the SwitchMoveLocation
 * operation its button binds to.
 */
#include "demos/MapBuilding_Sparse_Dense/MapBuilding_Sparse_DenseSample.h"

namespace MapBuilding_Sparse_Dense {

RETABLO_CLASS(MapBuilding_Sparse_DenseSample, retablo::Behaviour) {
    Demos::DescribeMapBuildingSample(c, MapBuilding_Sparse_DenseSample::kWithDense);
}

}  // namespace MapBuilding_Sparse_Dense
