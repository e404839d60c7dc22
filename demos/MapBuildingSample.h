#pragma once
// The two map-building demos' behaviour, one design with the dense mesh switched on or off.
// The worker builds a sparse map as the camera moves (and, with the dense mesh, the builder
// meshes alongside); the read-out shows the tracking and the size of what has been built,
// and one moving finger puts the marker (the cube) on the sparse map point under it or,
// with the dense mesh and switched by SwitchMoveLocation, where the main camera's ray
// through it first meets a collider (the dense mesh). onSparse and onDense stay as the last
// successful move left them, whatever tracking or the map do later; at most one is true.
// Each scene's sample is this behaviour configured, registered with the fields and the
// operation its configuration has (DescribeMapBuildingSample).
#include "platform/ar/DenseSpatialMap.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"
#include "platform/input/TouchController.h"
#include "platform/ui/UI.h"

#include <string>

namespace Demos {

using retablo::ARSession;
using retablo::Behaviour;
using retablo::DenseSpatialMapBuilder;
using retablo::MotionTrackerCamera;
using retablo::Ref;
using retablo::SparseMapWorker;
using retablo::Text;
using retablo::TouchController;

class MapBuildingSample : public Behaviour {
public:
    Ref<Text> Status;
    Ref<ARSession> Session;
    Ref<TouchController> TouchControl;  // carried by the marker
    Ref<MotionTrackerCamera> vioCamera;
    Ref<SparseMapWorker> sparse;
    Ref<DenseSpatialMapBuilder> dense;  // with the dense mesh
    bool onSparse = false;
    bool onDense = false;
    bool moveOnSparse = true;  // switched only with the dense mesh

    void SwitchMoveLocation() { moveOnSparse = !moveOnSparse; }
    // The read-out as it stands now.
    std::string StatusText() const;

protected:
    explicit MapBuildingSample(bool withDense) : withDense_(withDense) {}
    void Awake() override;
    void Update() override;

private:
    bool withDense_;
};

// A scene's sample's fields, in the order its scene declares them: the dense mesh adds
// dense, onDense, moveOnSparse and SwitchMoveLocation.
template <class C>
void DescribeMapBuildingSample(retablo::ClassBuilder<C>& c, bool withDense) {
    c.Field("Status", static_cast<Ref<Text> C::*>(&C::Status));
    c.Field("Session", static_cast<Ref<ARSession> C::*>(&C::Session));
    c.Field("TouchControl", static_cast<Ref<TouchController> C::*>(&C::TouchControl));
    c.Field("vioCamera", static_cast<Ref<MotionTrackerCamera> C::*>(&C::vioCamera));
    c.Field("sparse", static_cast<Ref<SparseMapWorker> C::*>(&C::sparse));
    if (withDense) c.Field("dense", static_cast<Ref<DenseSpatialMapBuilder> C::*>(&C::dense));
    c.Field("onSparse", static_cast<bool C::*>(&C::onSparse));
    if (!withDense) return;
    c.Field("onDense", static_cast<bool C::*>(&C::onDense));
    c.Field("moveOnSparse", static_cast<bool C::*>(&C::moveOnSparse));
    c.Operation("SwitchMoveLocation", static_cast<void (C::*)()>(&C::SwitchMoveLocation));
}

}  // namespace Demos
