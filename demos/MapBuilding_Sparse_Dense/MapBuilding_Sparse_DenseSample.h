#pragma once
// The sparse-and-dense map-building demo: the sparse demo with the dense-map builder
// meshing alongside. One moving finger puts the marker (the cube) on the sparse map point
// under it or, switched by SwitchMoveLocation, where the main camera's ray through it first
// meets a collider (the dense mesh). onSparse and onDense stay as the last successful move
// left them; at most one of them is true.
#include "platform/ar/DenseSpatialMap.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/engine/Engine.h"
#include "platform/input/TouchController.h"
#include "platform/ui/UI.h"

#include <string>

namespace MapBuilding_Sparse_Dense {

using retablo::ARSession;
using retablo::Behaviour;
using retablo::DenseSpatialMapBuilder;
using retablo::MotionTrackerCamera;
using retablo::Ref;
using retablo::SparseMapWorker;
using retablo::Text;
using retablo::TouchController;

class MapBuilding_Sparse_DenseSample : public Behaviour {
public:
    Ref<Text> Status;
    Ref<ARSession> Session;
    Ref<TouchController> TouchControl;  // carried by the marker
    Ref<MotionTrackerCamera> vioCamera;
    Ref<SparseMapWorker> sparse;
    Ref<DenseSpatialMapBuilder> dense;
    bool onSparse = false;
    bool onDense = false;
    bool moveOnSparse = true;

    void SwitchMoveLocation() { moveOnSparse = !moveOnSparse; }
    // The read-out as it stands now.
    std::string StatusText() const;

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace MapBuilding_Sparse_Dense
