/*
 * Runs each enabled AR session one frame at a time from the simulated world. Enabling a session
 * registers its step with the engine's services; enabling a camera or worker puts it in a shared
 * list, where a session finds those beneath its own object. Each step settles the tracking status
 * first, then the camera parameters and the render camera's pose, and steps the workers last,
 * because they read that status from the session. The simulation settings are one shared object
 * that every session reads.
 */
#include "platform/ar/Session.h"

#include "platform/ar/SparseMap.h"
#include "platform/ar/World.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"

#include <cmath>

namespace retablo {
namespace {

// These tables are indexed by enumerator value, so their order must match the enum declarations in
// both directions, naming and parsing.
constexpr const char* kCenterModes[] = {"FirstTarget", "Camera", "SpecificTarget", "WorldRoot", "ExternalControl"};
constexpr const char* kStatuses[] = {"NotTracking", "Limited", "Tracking"};
constexpr const char* kDeviceTypes[] = {"Builtin", "AndroidService", "AppleService"};

// Matches the whole name, case included; on failure out keeps its old value.
template <class E, size_t N>
bool ParseIn(std::string_view name, const char* const (&names)[N], E& out) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

const bool kSessionResets = RegisterReset(Service::ArSession, &ARSimulation::Reset);

// The enabled cameras and workers, so that a session finds its own without searching its
// whole hierarchy every frame (the dense mesher's blocks grow under it).
std::vector<MotionTrackerCamera*>& EnabledCameras() {
    // A local static is built on first use, so no other file's static initialization can reach the
    // list too early.
    static std::vector<MotionTrackerCamera*> cameras;
    return cameras;
}
std::vector<SparseMapWorker*>& EnabledWorkers() {
    static std::vector<SparseMapWorker*> workers;
    return workers;
}

// The root counts as under itself, so a component on the session's own object is found too.
bool Under(const GameObject& g, const GameObject& root) {
    for (const GameObject* p = &g; p; p = p->parent())
        if (p == &root) return true;
    return false;
}

// Those of `enabled` active and enabled under `root`, in hierarchy order.
template <class T>
std::vector<T*> Within(const std::vector<T*>& enabled, const GameObject& root) {
    std::vector<T*> found;
    for (T* t : enabled)
        if (t->isActiveAndEnabled() && Under(t->gameObject(), root)) found.push_back(t);
    // The list is in enabling order, which matters only from two matches up; just then is the
    // hierarchy searched to get its order.
    if (found.size() > 1) {
        found.clear();
        for (T* t : root.GetComponentsInChildren<T>())
            if (t->isActiveAndEnabled()) found.push_back(t);
    }
    return found;
}

}  // namespace

void MotionTrackerCamera::OnEnable() { EnabledCameras().push_back(this); }
// The list holds raw pointers, so an entry must go before its component is destroyed.
void MotionTrackerCamera::OnDisable() { std::erase(EnabledCameras(), this); }
void SparseMapWorker::OnEnable() { EnabledWorkers().push_back(this); }
void SparseMapWorker::OnDisable() { std::erase(EnabledWorkers(), this); }

const char* NameOf(CenterMode mode) { return kCenterModes[static_cast<int>(mode)]; }
const char* NameOf(MotionTrackingStatus status) { return kStatuses[static_cast<int>(status)]; }
const char* NameOf(MotionTrackerDeviceType type) { return kDeviceTypes[static_cast<int>(type)]; }
bool ParseName(std::string_view name, MotionTrackingStatus& out) { return ParseIn(name, kStatuses, out); }
bool ParseName(std::string_view name, MotionTrackerDeviceType& out) { return ParseIn(name, kDeviceTypes, out); }

ARSimulation& ARSimulation::Current() {
    static ARSimulation simulation;
    return simulation;
}

// Assigns over the one object, so references already taken from Current() stay valid and see the
// defaults.
void ARSimulation::Reset() { Current() = ARSimulation{}; }

void ARSession::OnEnable() {
    // A zero id means not registered; the test keeps a session from being stepped twice a frame.
    if (!step_) step_ = Engine::Instance().services.Add(ServiceStep::ArSession, [this] { Step(); });
}

void ARSession::OnDisable() {
    Engine::Instance().services.Remove(step_);
    step_ = 0;
}

void ARSession::Step() {
    ++frames_;
    const ARSimulation& sim = ARSimulation::Current();
    bool tracking = false;
    for (MotionTrackerCamera* camera : Within(EnabledCameras(), gameObject())) {
        // A camera keeps the first device it gets: changing or clearing the simulated type later
        // does not affect it.
        if (!camera->device_ && sim.deviceType) camera->device_ = sim.deviceType;
        tracking |= camera->device_.has_value();
    }
    status_ = tracking ? sim.trackingStatus : MotionTrackingStatus::NotTracking;
    if (worldRoot) worldRoot->status_ = status_;

    // The count was raised above, so the first step sees 1 and gets no parameters, and the second
    // sees 2.
    if (sim.cameraFrames && frames_ >= 2) {
        // A pinhole camera with the phone's vertical field of view over the screen's pixels.
        const glm::vec2 size{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
        // Half the height over the tangent of half the angle: at 60 degrees and 1920 pixels, 960 /
        // 0.577 is about 1663 pixels. Both axes share it, as pixels are square.
        const float focal = size.y * 0.5f / std::tan(glm::radians(World::kFieldOfView) * 0.5f);
        parameters_ = CameraParameters{size, {focal, focal}, size * 0.5f};
    } else {
        parameters_.reset();
    }

    const World& world = World::Current();
    if (renderCamera) {
        // The pose is applied whatever the tracking status.
        Transform& t = renderCamera->gameObject().transform();
        t.SetPosition(world.devicePosition());
        t.SetRotation(world.deviceRotation());
    }

    // Within returns its own vector, so a handler run by a worker may enable or disable workers
    // without disturbing this loop.
    for (SparseMapWorker* worker : Within(EnabledWorkers(), gameObject())) worker->Step(*this);
}

RETABLO_CLASS(WorldRootController, Behaviour) {
    c.Property("TrackingStatus", [](const WorldRootController& w) { return w.TrackingStatus(); });
}

RETABLO_CLASS(MotionTrackerCamera, Behaviour) {
    c.Property("DeviceType", [](const MotionTrackerCamera& m) { return m.DeviceType(); });
}

RETABLO_CLASS(ARSession, Behaviour) {
    c.Field("CenterMode", &ARSession::centerMode);
    c.Field("CenterTarget", &ARSession::centerTarget);
    c.Field("HorizontalFlip", &ARSession::horizontalFlip);
    c.Field("WorldRoot", &ARSession::worldRoot);
    c.Field("renderCamera", &ARSession::renderCamera);
    c.Property("TrackingStatus", [](const ARSession& s) { return s.TrackingStatus(); });
    c.Property("frames", [](const ARSession& s) { return s.frames(); });
    c.Property("hasCameraParameters", [](const ARSession& s) { return s.FrameCameraParameters().has_value(); });
    // Copying is deleted, so a scene-set member must be among the fields above to reach a clone.
    c.CloneFromFields();
}

}  // namespace retablo
