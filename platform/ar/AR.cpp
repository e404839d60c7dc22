#include "platform/ar/AR.h"

#include "platform/ar/CameraInput.h"
#include "platform/ar/Vision.h"
#include "platform/ar/World.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Reset.h"

#include <glm/mat3x3.hpp>

#include <algorithm>

namespace retablo {
namespace {

constexpr const char* kCannotTrack = "Image target {0} cannot be tracked: {1}";

TrackerMode& Mode() {
    static TrackerMode mode = TrackerMode::Scripted;
    return mode;
}
void ResetMode() { Mode() = TrackerMode::Scripted; }
const bool kResets = RegisterReset(Service::TrackerMode, &ResetMode);

// A pose the tracker saw, in the camera's frame, as the target object's place in the world:
// the camera stands where the phone does (the device pose; x right, y up, z forward), and
// the object's picture lies in its local x-z plane facing +y, its top towards +z, as a world
// file's targets are printed.
void PlaceInWorld(Transform& t, const glm::vec3& position, const glm::quat& rotation) {
    const glm::vec3 down(1, -1, 1);  // the tracker's camera has y down
    const glm::mat3 r = glm::mat3_cast(rotation);
    // The picture's axes: x along its width, y down its height, z into it.
    const glm::mat3 local(r[0] * down, -r[2] * down, -r[1] * down);
    const WorldView view = World::Current().DeviceView();
    t.SetPosition(view.position + view.rotation * (position * down));
    t.SetRotation(glm::normalize(view.rotation * glm::quat_cast(local)));
}

}  // namespace

void ImageTargetController::Awake() {
    if (tracker) tracker->Register(*this);
}

void ImageTargetController::ReportFound() {
    tracked_ = true;
    TargetFound.Invoke();
}

void ImageTargetController::ReportLost() {
    tracked_ = false;
    TargetLost.Invoke();
}

void ImageTargetController::ReportLoad(bool ok) {
    if (ok) loaded_ = true;
    TargetLoad.Invoke(Target(), ok);
}

void ImageTargetController::ReportUnload(bool ok) {
    if (ok) {
        loaded_ = false;
        tracked_ = false;
    }
    TargetUnload.Invoke(Target(), ok);
}

ImageTracker::ImageTracker() = default;
ImageTracker::~ImageTracker() = default;

void ImageTracker::SetMode(TrackerMode mode) { Mode() = mode; }
TrackerMode ImageTracker::mode() { return Mode(); }

void ImageTracker::OnEnable() {
    if (!step_) step_ = Engine::Instance().services.Add(ServiceStep::ImageTracker, [this] { Step(); });
}

void ImageTracker::OnDisable() {
    Engine::Instance().services.Remove(step_);
    step_ = 0;
}

void ImageTracker::Register(ImageTargetController& controller) {
    if (controller.runtimeId_ == 0) controller.runtimeId_ = nextId_++;
    if (running_) Load(controller);
    else waiting_.emplace_back(controller);
}

void ImageTracker::Start() {
    running_ = true;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& c : waiting)
        if (c) Load(*c);
}

void ImageTracker::Load(ImageTargetController& controller) {
    loaded_.emplace_back(controller);
    if (Mode() == TrackerMode::Real) {
        controller.ReportLoad(Learn(controller));
        return;
    }
    learning_ = true;
    controller.ReportLoad(true);
}

bool ImageTracker::Learn(ImageTargetController& c) {
    std::string why;
    const std::string& name = c.targetName;
    // The name picks a file inside the targets folder, never one elsewhere.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.front() == '.') {
        Debug::LogError(Format(kCannotTrack, name, "the target image name is not a plain file name"));
        return false;
    }
    if (!vision_) {
        vision::Module* module = vision::LoadModule(why);
        if (!module) {
            Debug::LogError(Format(kCannotTrack, name, why));
            return false;
        }
        vision_ = module->MakeTracker();
    }
    const std::string path = Application::streamingAssetsPath() + "/Targets/" + name + ".png";
    vision::Image picture;
    if (!vision::ReadPicture(path, picture, why) || !vision_->AddTarget(picture, why)) {
        Debug::LogError(Format(kCannotTrack, name, "Targets/" + name + ".png: " + why));
        return false;
    }
    learnt_.emplace_back(c);
    return true;
}

void ImageTracker::Step() {
    if (Mode() != TrackerMode::Real || !running_) return;
    if (learning_) {
        // Targets loaded while the tracker was scripted are learnt now.
        learning_ = false;
        for (auto& c : loaded_)
            if (c && c->loaded() && std::find(learnt_.begin(), learnt_.end(), c) == learnt_.end()) Learn(*c);
    }
    if (!vision_ || vision_->targetCount() == 0) return;
    const vision::Image* frame = CameraInput::Frame();
    if (!frame) return;
    std::vector<vision::Sighting> seen;
    vision_->Process(*frame, seen);
    vision::Module* module = nullptr;
    std::string why;
    for (size_t i = 0; i < seen.size() && i < learnt_.size(); ++i) {
        ImageTargetController* c = learnt_[i].get();
        if (!c || !c->loaded()) continue;
        const vision::Sighting& s = seen[i];
        if (s.found) {
            if (!module) module = vision::LoadModule(why);
            vision::Pose pose;
            if (module && module->SolvePose(s.corners, c->size.x, c->size.y, CameraInput::Intrinsics(), pose)) {
                c->posePosition_ = {float(pose.position[0]), float(pose.position[1]), float(pose.position[2])};
                c->poseRotation_ = glm::quat(float(pose.rotation[3]), float(pose.rotation[0]), float(pose.rotation[1]),
                                             float(pose.rotation[2]));
                PlaceInWorld(c->gameObject().transform(), c->posePosition_, c->poseRotation_);
            }
            if (!c->tracked()) c->ReportFound();
        } else if (c->tracked()) {
            c->ReportLost();
        }
    }
}

RETABLO_CLASS(ImageTargetController, Behaviour) {
    c.Field("targetName", &ImageTargetController::targetName);
    c.Field("size", &ImageTargetController::size);
    c.Field("tracker", &ImageTargetController::tracker);
    c.Property("runtimeId", [](const ImageTargetController& t) { return t.Target().runtimeId; });
    c.Property("loaded", [](const ImageTargetController& t) { return t.loaded(); });
    c.Property("tracked", [](const ImageTargetController& t) { return t.tracked(); });
    c.Property("posePosition", [](const ImageTargetController& t) { return t.posePosition(); });
    c.Property("poseRotation", [](const ImageTargetController& t) { return t.poseRotation(); });
    c.CloneFromFields();
}

RETABLO_CLASS(ImageTracker, Behaviour) { c.CloneFromFields(); }

RETABLO_CLASS(CameraImageRenderer, Behaviour) {}

}  // namespace retablo
