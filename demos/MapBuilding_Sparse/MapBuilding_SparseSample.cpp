/*
 * Runs the sparse map-building demo on the session's own components. Awake looks up the motion
 * tracker and the map worker under the session, then Update refreshes the read-out and tries to
 * move the marker with a single moving finger. A successful move sets onSparse, which StatusText
 * reads.
 */
#include "demos/MapBuilding_Sparse/MapBuilding_SparseSample.h"

#include "demos/TrackingDemo.h"

namespace MapBuilding_Sparse {

using namespace retablo;

// Needs Session and TouchControl, which BuildController assigns only after adding the component.
// Without a session the two lookups are skipped.
void MapBuilding_SparseSample::Awake() {
    if (Session) {
        GameObject& root = Session->gameObject();
        vioCamera = Ref<MotionTrackerCamera>(root.GetComponentInChildren<MotionTrackerCamera>(true));
        sparse = Ref<SparseMapWorker>(root.GetComponentInChildren<SparseMapWorker>(true));
    }
    // Only the third gesture is turned on; the one-finger move is carried out by Update.
    Demos::TurnOnGestures(TouchControl.get(), false, false, true, false);
}

std::string MapBuilding_SparseSample::StatusText() const {
    const std::string nl = Demos::kNewline;
    // onSparse is tested first, so it outranks the tracking status. Before a first successful move
    // the text is "Air" while tracking, and "-" when there is no worker or no tracking.
    const char* location = onSparse                                                          ? "On Sparse Spatial Map"
                           : sparse && sparse->TrackingStatus() != MotionTrackingStatus::NotTracking ? "Air"
                                                                                             : "-";
    return Demos::DeviceTypeLine(vioCamera.get()) + nl + Demos::TrackingStatusLine(Session.get()) + nl +
           Demos::SparsePointCountLine(sparse.get()) + nl + "Cube Location: " + location + nl + nl +
           "Gesture Instruction" + nl + "\tMove to Sparse Spatial Map Point: One Finger Move" + nl +
           "\tScale: Two Finger Pinch";
}

void MapBuilding_SparseSample::Update() {
    // Written before the touch is handled, so a move made in this call appears in the read-out at
    // the next one.
    if (Status) Status->text = StatusText();
    const auto touch = Demos::SingleMovingTouch();
    if (!touch || !TouchControl) return;
    if (Demos::MoveOntoSparseMap(sparse.get(), TouchControl->gameObject(), Demos::PointInView(touch->position)))
        onSparse = true;
}

RETABLO_CLASS(MapBuilding_SparseSample, Behaviour) {
    c.Field("Status", &MapBuilding_SparseSample::Status);
    c.Field("Session", &MapBuilding_SparseSample::Session);
    c.Field("TouchControl", &MapBuilding_SparseSample::TouchControl);
    c.Field("vioCamera", &MapBuilding_SparseSample::vioCamera);
    c.Field("sparse", &MapBuilding_SparseSample::sparse);
    c.Field("onSparse", &MapBuilding_SparseSample::onSparse);
}

}  // namespace MapBuilding_Sparse
