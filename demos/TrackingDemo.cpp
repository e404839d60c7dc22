/*
 * Supplies the stateless helpers that the tracking demos' controllers call. The read-out lines
 * accept null and show "-" instead. The mode switches step the session's center mode in a loop
 * until it reaches one the demo allows. The move helpers turn a touch into a view point, and from
 * there into a camera-image point or a hit on the sparse map.
 */
#include "demos/TrackingDemo.h"

#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "platform/ui/Controls.h"

namespace Demos {

using namespace retablo;

namespace {
// Must equal the number of CenterMode values, which have to run from 0 without gaps: Next takes 4
// to (4 + 1) % 5 = 0.
constexpr int kCenterModes = 5;
void Next(ARSession& session) {
    session.centerMode = static_cast<CenterMode>((static_cast<int>(session.centerMode) + 1) % kCenterModes);
}
}  // namespace

std::string DeviceTypeLine(const MotionTrackerCamera* camera) {
    const auto device = camera ? camera->DeviceType() : std::nullopt;
    return std::string("VIO Device Type: ") + (device ? NameOf(*device) : "-");
}

std::string TrackingStatusLine(const ARSession* session) {
    return std::string("Tracking Status: ") +
           (session && session->worldRoot ? NameOf(session->worldRoot->TrackingStatus()) : "-");
}

std::string CenterModeLine(const ARSession* session) {
    return std::string("CenterMode: ") + (session ? NameOf(session->centerMode) : "-");
}

// Steps at least once, so a session already in one of the two modes moves to the other, and one in
// a third mode lands on whichever comes first.
void NextCameraOrWorldRoot(ARSession& session) {
    do Next(session);
    while (session.centerMode != CenterMode::Camera && session.centerMode != CenterMode::WorldRoot);
}

void NextCenterModeWithTarget(ARSession& session, ImageTargetController* target) {
    do {
        Next(session);
        // Set only on arrival in this mode; the other modes leave the previous center target in
        // place.
        if (session.centerMode == CenterMode::SpecificTarget) session.centerTarget = Ref<ImageTargetController>(target);
    } while (session.centerMode == CenterMode::ExternalControl);
}

std::optional<Touch> SingleMovingTouch() {
    // A second finger ends the move, so two-finger gestures don't also shift the object.
    if (Input::touchCount() != 1) return std::nullopt;
    const Touch touch = Input::GetTouch(0);
    if (EventSystem::IsPointerOverGameObject(touch.fingerId)) return std::nullopt;
    if (touch.phase != TouchPhase::Moved) return std::nullopt;
    return touch;
}

// On a 1000 by 2000 screen, pixel (500, 500) becomes (0.5, 0.25).
glm::vec2 PointInView(const glm::vec2& screen) {
    return screen / glm::vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

void TurnOnGestures(TouchController* control, bool oneFingerDrag, bool twoFingerDrag, bool twoFingerScale,
                    bool twoFingerRotate) {
    if (!control) return;
    control->TurnOn(&control->gameObject(), Camera::main(), oneFingerDrag, twoFingerDrag, twoFingerScale,
                    twoFingerRotate);
}

void MoveOnSurface(SurfaceTracker* tracker, const ARSession* session) {
    const auto touch = SingleMovingTouch();
    if (!touch) return;
    const glm::vec2 point = PointInView(touch->position);
    // The frame's camera parameters may be absent, so they are checked here before being
    // dereferenced below.
    if (!tracker || !tracker->TrackerCreated() || !session || !session->FrameCameraParameters()) return;
    const Camera* camera = session->renderCamera.get();
    // Without a render camera, the screen's own proportions stand in for the aspect.
    const float aspect = camera ? camera->aspect() : static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
    tracker->AlignTargetToCameraImagePoint(
        ScreenToImagePoint(point, *session->FrameCameraParameters(), aspect, session->horizontalFlip));
}

bool MoveOntoSparseMap(SparseMapWorker* worker, GameObject& marker, const glm::vec2& pointInView) {
    SparseMapController* map = worker ? worker->LocalizedMap() : nullptr;
    if (!map) return false;
    const std::vector<glm::vec3> hits = map->HitTest(pointInView);
    if (hits.empty()) return false;
    // The hit is in the map's local coordinates, so the map's transform takes it to world space.
    marker.transform().SetPosition(map->gameObject().transform().TransformPoint(hits.front()));
    return true;
}

std::string SparsePointCountLine(const SparseMapWorker* worker) {
    const SparseMapController* map = worker ? worker->LocalizedMap() : nullptr;
    return "Sparse Point Cloud Count: " + (map ? std::to_string(map->PointCloud().size()) : std::string("-"));
}

}  // namespace Demos
