/*
 * Runs the map-building demos: Awake gathers the components under the session, and Update
 * refreshes the read-out, then lets one moving finger carry the marker. A successful move sets
 * onSparse and onDense, which the read-out shows a frame later because its text is written before
 * the move.
 */
#include "demos/MapBuildingSample.h"

#include "demos/TrackingDemo.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace Demos {

using namespace retablo;

void MapBuildingSample::Awake() {
    if (Session) {
        GameObject& root = Session->gameObject();
        vioCamera = Ref<MotionTrackerCamera>(root.GetComponentInChildren<MotionTrackerCamera>(true));
        sparse = Ref<SparseMapWorker>(root.GetComponentInChildren<SparseMapWorker>(true));
        if (withDense_) dense = Ref<DenseSpatialMapBuilder>(root.GetComponentInChildren<DenseSpatialMapBuilder>(true));
    }
    // One-finger moves are not left to the touch controller; Update handles them, as they must
    // land on the map or mesh.
    TurnOnGestures(TouchControl.get(), false, false, true, false);
}

std::string MapBuildingSample::StatusText() const {
    const std::string nl = kNewline;
    // The last placement outranks tracking: once a move has succeeded, "Air" and "-" no longer
    // appear, even if tracking is lost.
    const char* location = onSparse ? "On Sparse Spatial Map"
                           : onDense ? "On Dense Spatial Map"
                           : sparse && sparse->TrackingStatus() != MotionTrackingStatus::NotTracking ? "Air"
                                                                                             : "-";
    std::string text = DeviceTypeLine(vioCamera.get()) + nl + TrackingStatusLine(Session.get()) + nl +
                       SparsePointCountLine(sparse.get()) + nl;
    if (withDense_)
        text += "Dense Mesh Block Count: " + (dense ? std::to_string(dense->MeshBlockCount()) : std::string("-")) + nl;
    return text + "Cube Location: " + location + nl + nl + "Gesture Instruction" + nl + "\tMove to " +
           (moveOnSparse ? "Sparse Spatial Map Point" : "Dense Spatial Map Mesh") + ": One Finger Move" + nl +
           "\tScale: Two Finger Pinch";
}

void MapBuildingSample::Update() {
    if (Status) Status->text = StatusText();
    const auto touch = SingleMovingTouch();
    if (!touch || !TouchControl) return;
    GameObject& marker = TouchControl->gameObject();
    if (moveOnSparse) {
        if (MoveOntoSparseMap(sparse.get(), marker, PointInView(touch->position))) {
            onSparse = true;
            onDense = false;
        }
        // Returns even when no map point was found, so the flags keep their values and the dense
        // mesh is not tried instead.
        return;
    }
    const Camera* camera = Camera::main();
    if (!camera) return;
    RaycastHit hit;
    // The ray takes the touch position as it is, whereas the sparse lookup above needs it
    // converted by PointInView.
    if (!Physics::Raycast(camera->ScreenPointToRay(touch->position), hit)) return;
    marker.transform().SetPosition(hit.point);
    onSparse = false;
    onDense = true;
}

}  // namespace Demos
