/*
 * Runs the map-building demo in which the marker can be put on either the sparse map or the dense
 * mesh. Awake finds the tracker, worker and builder under the session. Update writes the read-out,
 * then handles a single moving finger in the way moveOnSparse selects. The two location flags
 * change only after a successful move, and StatusText reports them.
 */
#include "demos/MapBuilding_Sparse_Dense/MapBuilding_Sparse_DenseSample.h"

#include "demos/TrackingDemo.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace MapBuilding_Sparse_Dense {

using namespace retablo;

// Session must be assigned before this runs, or the three lookups are skipped.
void MapBuilding_Sparse_DenseSample::Awake() {
    if (Session) {
        GameObject& root = Session->gameObject();
        vioCamera = Ref<MotionTrackerCamera>(root.GetComponentInChildren<MotionTrackerCamera>(true));
        sparse = Ref<SparseMapWorker>(root.GetComponentInChildren<SparseMapWorker>(true));
        dense = Ref<DenseSpatialMapBuilder>(root.GetComponentInChildren<DenseSpatialMapBuilder>(true));
    }
    Demos::TurnOnGestures(TouchControl.get(), false, false, true, false);
}

std::string MapBuilding_Sparse_DenseSample::StatusText() const {
    const std::string nl = Demos::kNewline;
    const char* location = onSparse ? "On Sparse Spatial Map"
                           : onDense ? "On Dense Spatial Map"
                           : sparse && sparse->TrackingStatus() != MotionTrackingStatus::NotTracking ? "Air"
                                                                                             : "-";
    // The cube's location follows the last successful move, while the instruction follows
    // moveOnSparse. Right after a switch they can differ: "On Sparse Spatial Map" beside "Move to
    // Dense Spatial Map Mesh". A missing builder shows "-", which keeps it apart from a count of
    // 0.
    return Demos::DeviceTypeLine(vioCamera.get()) + nl + Demos::TrackingStatusLine(Session.get()) + nl +
           Demos::SparsePointCountLine(sparse.get()) + nl + "Dense Mesh Block Count: " +
           (dense ? std::to_string(dense->MeshBlockCount()) : std::string("-")) + nl + "Cube Location: " + location +
           nl + nl + "Gesture Instruction" + nl + "\tMove to " +
           (moveOnSparse ? "Sparse Spatial Map Point" : "Dense Spatial Map Mesh") + ": One Finger Move" + nl +
           "\tScale: Two Finger Pinch";
}

void MapBuilding_Sparse_DenseSample::Update() {
    if (Status) Status->text = StatusText();
    const auto touch = Demos::SingleMovingTouch();
    if (!touch || !TouchControl) return;
    GameObject& marker = TouchControl->gameObject();
    // The sparse branch returns even when no point was found, so a failed move doesn't fall
    // through to the dense mesh.
    if (moveOnSparse) {
        if (Demos::MoveOntoSparseMap(sparse.get(), marker, Demos::PointInView(touch->position))) {
            // Both flags are written together, here and below, which keeps them from being true at
            // once.
            onSparse = true;
            onDense = false;
        }
        return;
    }
    const Camera* camera = Camera::main();
    if (!camera) return;
    RaycastHit hit;
    // A miss leaves the marker and both flags as they were. The ray takes the touch position
    // directly, whereas the sparse branch passes it through PointInView first.
    if (!Physics::Raycast(camera->ScreenPointToRay(touch->position), hit)) return;
    // The hit point becomes the cube's centre, so half of the cube lies beyond the surface.
    marker.transform().SetPosition(hit.point);
    onSparse = false;
    onDense = true;
}

RETABLO_CLASS(MapBuilding_Sparse_DenseSample, Behaviour) {
    c.Field("Status", &MapBuilding_Sparse_DenseSample::Status);
    c.Field("Session", &MapBuilding_Sparse_DenseSample::Session);
    c.Field("TouchControl", &MapBuilding_Sparse_DenseSample::TouchControl);
    c.Field("vioCamera", &MapBuilding_Sparse_DenseSample::vioCamera);
    c.Field("sparse", &MapBuilding_Sparse_DenseSample::sparse);
    c.Field("dense", &MapBuilding_Sparse_DenseSample::dense);
    c.Field("onSparse", &MapBuilding_Sparse_DenseSample::onSparse);
    c.Field("onDense", &MapBuilding_Sparse_DenseSample::onDense);
    c.Field("moveOnSparse", &MapBuilding_Sparse_DenseSample::moveOnSparse);
    // The scene's MoveLocation button binds to this operation by its string, so the two names must
    // match.
    c.Operation("SwitchMoveLocation", &MapBuilding_Sparse_DenseSample::SwitchMoveLocation);
}

}  // namespace MapBuilding_Sparse_Dense
