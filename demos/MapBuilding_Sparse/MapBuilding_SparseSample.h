#pragma once
// The sparse map-building demo: the worker builds a map as the camera moves; the read-out
// shows the tracking and the map's size, and one moving finger puts the marker (the cube)
// on the map point under it. onSparse stays as the last successful move left it, whatever
// tracking or the map do later.
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/engine/Engine.h"
#include "platform/input/TouchController.h"
#include "platform/ui/UI.h"

#include <string>

namespace MapBuilding_Sparse {

using retablo::ARSession;
using retablo::Behaviour;
using retablo::MotionTrackerCamera;
using retablo::Ref;
using retablo::SparseMapWorker;
using retablo::Text;
using retablo::TouchController;

class MapBuilding_SparseSample : public Behaviour {
public:
    Ref<Text> Status;
    Ref<ARSession> Session;
    Ref<TouchController> TouchControl;  // carried by the marker
    Ref<MotionTrackerCamera> vioCamera;
    Ref<SparseMapWorker> sparse;
    bool onSparse = false;

    // The read-out as it stands now.
    std::string StatusText() const;

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace MapBuilding_Sparse
