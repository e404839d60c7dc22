#pragma once
// The AR session and motion tracking, simulated over the World.
//
// An AR session runs while it is enabled and active. It steps once per frame, where the
// platform services step (before any behaviour's Start or Update):
//   1. its motion-tracking cameras choose their device type, in the session's first frame
//      (or the first frame after one becomes choosable, see `ARSimulation`);
//   2. the tracking status is worked out: NotTracking while no motion-tracking camera has
//      a device, otherwise the status the simulation is set to (Tracking unless told
//      otherwise); the world root reports it;
//   3. camera frames arrive from the session's second frame while the simulation sends
//      them: the current frame's camera parameters then exist, taken from the phone's
//      camera (60 degrees vertically at the screen's size);
//   4. the scene camera it renders with, if any, is placed at the phone's pose;
//   5. the sparse-map workers under it see the frame (SparseMap.h).
// The simulated world is the scene's own space whatever the center mode: the center mode
// and center target are kept for the scene to read and set.
#include "platform/ar/AR.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"
#include "platform/render/Camera.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace retablo {

enum class CenterMode { FirstTarget, Camera, SpecificTarget, WorldRoot, ExternalControl };
enum class MotionTrackingStatus { NotTracking, Limited, Tracking };
enum class MotionTrackerDeviceType { Builtin, AndroidService, AppleService };

// The AR layer's own names for its values, as status read-outs show them.
const char* NameOf(CenterMode mode);
const char* NameOf(MotionTrackingStatus status);
const char* NameOf(MotionTrackerDeviceType type);
bool ParseName(std::string_view name, MotionTrackingStatus& out);
bool ParseName(std::string_view name, MotionTrackerDeviceType& out);

// What stands for the phone's hardware and system, as scenario commands set it.
struct ARSimulation {
    MotionTrackingStatus trackingStatus = MotionTrackingStatus::Tracking;
    // The device type that motion tracking chooses; none keeps it unchosen.
    std::optional<MotionTrackerDeviceType> deviceType = MotionTrackerDeviceType::Builtin;
    bool cameraFrames = true;

    static ARSimulation& Current();
    static void Reset();
};

// The camera parameters of one camera frame, in pixels of the camera image.
struct CameraParameters {
    glm::vec2 size{0, 0};
    glm::vec2 focalLength{0, 0};
    glm::vec2 principalPoint{0, 0};
};

// The origin of the tracked world; it reports the session's motion-tracking status.
class WorldRootController : public Behaviour {
public:
    MotionTrackingStatus TrackingStatus() const { return status_; }

private:
    friend class ARSession;
    MotionTrackingStatus status_ = MotionTrackingStatus::NotTracking;
};

// The motion-tracking camera: the device that tracks the phone's motion.
class MotionTrackerCamera : public Behaviour {
public:
    // The device type chosen, none until the session has chosen one.
    std::optional<MotionTrackerDeviceType> DeviceType() const { return device_; }

protected:
    // Enabled cameras are listed for their sessions to find.
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ARSession;
    std::optional<MotionTrackerDeviceType> device_;
};

class ARSession : public Behaviour {
public:
    // Scene-set.
    CenterMode centerMode = CenterMode::Camera;
    Ref<ImageTargetController> centerTarget;
    bool horizontalFlip = false;
    Ref<WorldRootController> worldRoot;
    // The scene camera that shows the phone's camera; placed at the phone's pose each frame.
    Ref<Camera> renderCamera;

    ARSession() = default;
    // A clone, made from the registered fields, is a new session, not yet run.
    ARSession(const ARSession&) = delete;

    // Frames stepped since the session started running.
    long frames() const { return frames_; }
    MotionTrackingStatus TrackingStatus() const { return status_; }
    // The current frame's camera parameters; none before the first camera frame.
    const std::optional<CameraParameters>& FrameCameraParameters() const { return parameters_; }
    // Runs one frame of the session; the engine calls it where platform services step.
    void Step();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Event<>::Id step_ = 0;
    long frames_ = 0;
    MotionTrackingStatus status_ = MotionTrackingStatus::NotTracking;
    std::optional<CameraParameters> parameters_;
};

template <>
struct ValueTraits<CenterMode> {
    static Value To(CenterMode v) { return Value::Text(NameOf(v)); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <>
struct ValueTraits<MotionTrackingStatus> {
    static Value To(MotionTrackingStatus v) { return Value::Text(NameOf(v)); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <>
struct ValueTraits<std::optional<MotionTrackerDeviceType>> {
    static Value To(const std::optional<MotionTrackerDeviceType>& v) {
        return v ? Value::Text(NameOf(*v)) : Value::None();
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};

}  // namespace retablo
