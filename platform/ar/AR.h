#pragma once
// The AR SDK's image tracking, simulated: an image tracker into which image-target
// controllers load their targets, and the camera-image renderer.
//
// A controller registers with its tracker when it is created on an active object; the
// tracker gives each registered target the next runtime id (1, 2, ... in registration
// order) and loads them all when it starts, which is on the scene's first frame when the
// tracker is active then. Found, lost, loaded and unloaded are raised on the main thread:
// loads by the tracker, the rest by whatever stands for the camera (scenario commands and
// tests), through the Report operations.
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace retablo {

class ImageTracker;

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
    // A clone is a new target: it registers and loads on its own.
    ImageTargetController(const ImageTargetController& o)
        : Behaviour(o), targetName(o.targetName), size(o.size), tracker(o.tracker) {}

    ImageTarget Target() const { return {runtimeId_, targetName, size}; }
    bool loaded() const { return loaded_; }
    bool tracked() const { return tracked_; }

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
};

class ImageTracker : public Behaviour {
public:
    ImageTracker() = default;
    // A clone starts with no targets of its own.
    ImageTracker(const ImageTracker& o) : Behaviour(o) {}

    // Gives the controller its runtime id and loads it now if the tracker runs, else when
    // it starts.
    void Register(ImageTargetController& controller);

protected:
    void Start() override;

private:
    void Load(ImageTargetController& controller);
    std::vector<Ref<ImageTargetController>> waiting_;
    int nextId_ = 1;
    bool running_ = false;
};

// Draws the live camera image behind the scene while enabled.
class CameraImageRenderer : public Behaviour {};

}  // namespace retablo
