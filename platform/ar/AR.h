#pragma once
// The AR SDK's image tracking, simulated: an image tracker into which image-target
// controllers load their targets, and the camera-image renderer.
//
// A controller registers with its tracker when it is created on an active object; the
// tracker gives each registered target the next runtime id (1, 2, ... in registration
// order) and loads them all when it starts, which is on the scene's first frame when the
// tracker is active then. Found, lost, loaded and unloaded are raised on the main thread:
// loads by the tracker, the rest by whatever stands for the camera, through the Report
// operations: scenario commands and tests while the tracker is scripted (the default), or,
// while it is real (SetMode), the tracker itself, which looks at the camera's frame
// (CameraInput.h) once a frame where platform services step and finds its targets there
// by their printed pictures, `Targets/<targetName>.png` in the streaming assets.
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace retablo {

namespace vision {
class Tracker;
}

class ImageTracker;

// Who finds image targets: scenario lines and tests, or the tracker on camera frames.
enum class TrackerMode { Scripted, Real };

// Where the phone sees a target that scripted tracking reports found: the pose its picture
// has in the world (as a world file's targets are printed: in the local x-z plane, facing
// +y, its top towards +z). The target's object keeps the place the scene gives it; only the
// phone's picture shows it here, with what lies below it.
struct ScriptedSighting {
    bool seen = false;
    glm::vec3 position{0, 0, 0};
    glm::quat rotation{1, 0, 0, 0};
    // The world has no picture of this name, so the sighting shows the target's own.
    bool showsPicture = false;
    // In front of the phone, the slot-th place from the middle out (0 the middle).
    int slot = -1;
};

// A target as the SDK reports it.
struct ImageTarget {
    int runtimeId = 0;
    std::string name;    // the text stored with the target image
    glm::vec2 size{0, 0};  // the printed image's width and height
};

class ImageTargetController : public Behaviour {
public:
    // Scene-set: the target image's name and printed size (width, height), and the tracker.
    std::string targetName;
    glm::vec2 size{0, 0};
    Ref<ImageTracker> tracker;

    Event<> TargetFound;
    Event<> TargetLost;
    Event<ImageTarget, bool> TargetLoad;    // the target, and whether loading succeeded
    Event<ImageTarget, bool> TargetUnload;  // the target, and whether unloading succeeded

    ImageTargetController() = default;
    // A clone, made from the registered fields, is a new target: it registers and loads on
    // its own.
    ImageTargetController(const ImageTargetController&) = delete;

    ImageTarget Target() const { return {runtimeId_, targetName, size}; }
    bool loaded() const { return loaded_; }
    bool tracked() const { return tracked_; }
    // Where the real tracker last saw the target, in the camera's frame (x right, y down,
    // z forward; the rotation takes the picture's axes, x along its width and y down its
    // height, to the camera's); none while scripted.
    const glm::vec3& posePosition() const { return posePosition_; }
    const glm::quat& poseRotation() const { return poseRotation_; }
    // While scripted tracking has the target found; chosen when it is reported found: at the
    // world's picture of the target's name, when the world has one; else where the scene
    // puts the object, when the phone sees the picture there; else in front of the phone,
    // facing it, at a distance that shows the whole picture, beside any other placed so.
    const ScriptedSighting& scriptedSighting() const { return sighting_; }
    // The targets scripted tracking has found, in the order found (some may be destroyed).
    static const std::vector<Ref<ImageTargetController>>& ScriptedFinds();

    void ReportFound();
    void ReportLost();
    void ReportLoad(bool ok);
    void ReportUnload(bool ok);

protected:
    void Awake() override;

private:
    friend class ImageTracker;
    int runtimeId_ = 0;
    bool loaded_ = false;
    bool tracked_ = false;
    glm::vec3 posePosition_{0, 0, 0};
    glm::quat poseRotation_{1, 0, 0, 0};
    ScriptedSighting sighting_;
    void Sight();
    void Unsight();
};

class ImageTracker : public Behaviour {
public:
    ImageTracker();
    // A clone starts with no targets of its own.
    ImageTracker(const ImageTracker&) = delete;
    ~ImageTracker() override;

    // Gives the controller its runtime id and loads it now if the tracker runs, else when
    // it starts.
    void Register(ImageTargetController& controller);

    // Every tracker's, from the next frame on (scripted after a reset).
    static void SetMode(TrackerMode mode);
    static TrackerMode mode();

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Load(ImageTargetController& controller);
    // Learns the controller's picture; false, with the error logged, when it cannot.
    bool Learn(ImageTargetController& controller);
    void Step();
    std::vector<Ref<ImageTargetController>> waiting_;
    std::vector<Ref<ImageTargetController>> loaded_;
    int nextId_ = 1;
    bool running_ = false;
    // The real tracker, made when first needed; learnt_[i] is its target i.
    std::unique_ptr<vision::Tracker> vision_;
    std::vector<Ref<ImageTargetController>> learnt_;
    bool learning_ = false;  // what was loaded before the tracker became real is learnt at its first step
    Event<>::Id step_ = 0;
};

// Draws the live camera image behind the scene while enabled.
class CameraImageRenderer : public Behaviour {};

}  // namespace retablo
