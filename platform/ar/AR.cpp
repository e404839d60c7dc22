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
#include <cmath>

namespace retablo {
namespace {

constexpr const char* kCannotTrack = "Image target {0} cannot be tracked: {1}";

TrackerMode& Mode() {
    static TrackerMode mode = TrackerMode::Scripted;
    return mode;
}
std::vector<Ref<ImageTargetController>>& Finds() {
    static std::vector<Ref<ImageTargetController>> finds;
    return finds;
}
void ResetMode() {
    Mode() = TrackerMode::Scripted;
    Finds().clear();
}
const bool kARResets = RegisterReset(Service::TrackerMode, &ResetMode);

// A target placed in front of the phone takes up at most this share of the view each way.
constexpr float kShareOfView = 0.6f;
// Its distance when its printed size is unknown, and the nearest and farthest it stands.
constexpr float kUnsizedDistance = 0.5f;
constexpr float kNearest = 0.15f, kFarthest = 4.f;
// The space between targets placed side by side, metres.
constexpr float kGap = 0.02f;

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

const std::vector<Ref<ImageTargetController>>& ImageTargetController::ScriptedFinds() { return Finds(); }

void ImageTargetController::Sight() {
    Unsight();
    const World& world = World::Current();
    const WorldView view = world.DeviceView();
    ScriptedSighting s;
    s.seen = true;
    auto printed = std::find_if(world.targets.begin(), world.targets.end(),
                                [&](const WorldImageTarget& t) { return t.name == targetName; });
    const Transform& t = gameObject().transform();
    const glm::vec3 here = t.position();
    const glm::vec3 facing = t.rotation() * glm::vec3(0, 1, 0);
    if (printed != world.targets.end()) {
        s.position = printed->position;
        s.rotation = printed->rotation;
    } else if (view.InFrustum(here) && glm::dot(facing, view.position - here) > 0 && !world.Occluded(view.position, here)) {
        s.position = here;
        s.rotation = t.rotation();
        s.showsPicture = true;
    } else {
        // The first slot no other target in front of the phone holds: the middle, then
        // right and left of it by turns.
        std::vector<int> taken;
        for (auto& other : Finds())
            if (other && other->sighting_.slot >= 0) taken.push_back(other->sighting_.slot);
        s.slot = 0;
        while (std::find(taken.begin(), taken.end(), s.slot) != taken.end()) ++s.slot;
        const float tanY = std::tan(glm::radians(view.fieldOfView) * 0.5f), tanX = tanY * view.aspect;
        const bool sized = size.x > 0 && size.y > 0 && std::isfinite(size.x) && std::isfinite(size.y);
        float distance = sized ? std::max(size.x * 0.5f / (kShareOfView * tanX), size.y * 0.5f / (kShareOfView * tanY))
                               : kUnsizedDistance;
        distance = std::clamp(distance, kNearest, kFarthest);
        const float step = (sized ? size.x : 2 * kShareOfView * tanX * distance) + kGap;
        const float across = static_cast<float>((s.slot + 1) / 2) * (s.slot % 2 ? 1.f : -1.f) * step;
        s.position = view.position + view.rotation * glm::vec3(across, 0, distance);
        // The picture faces the phone, its top up the screen.
        s.rotation = glm::normalize(view.rotation * glm::angleAxis(glm::radians(-90.f), glm::vec3(1, 0, 0)));
        s.showsPicture = true;
    }
    sighting_ = s;
    Finds().emplace_back(*this);
}

void ImageTargetController::Unsight() {
    sighting_ = {};
    std::erase_if(Finds(), [this](const Ref<ImageTargetController>& c) { return !c || c.get() == this; });
}

void ImageTargetController::ReportFound() {
    tracked_ = true;
    if (Mode() == TrackerMode::Scripted) Sight();
    TargetFound.Invoke();
}

void ImageTargetController::ReportLost() {
    tracked_ = false;
    Unsight();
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
        Unsight();
    }
    TargetUnload.Invoke(Target(), ok);
}

ImageTracker::ImageTracker() = default;
ImageTracker::~ImageTracker() = default;

void ImageTracker::SetMode(TrackerMode mode) { Mode() = mode; }
TrackerMode ImageTracker::mode() { return Mode(); }

// A non-zero step_ means the service is already added, so OnDisable zeroes it to let the next
// enable add it again.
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
    // The list is moved out first because a load raises events whose handlers may register more
    // controllers; with running_ already set, those load directly instead of growing the list
    // being walked.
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
    // Appended only after AddTarget succeeds, which keeps both lists in step. Runtime ids are not
    // indexes here: if target 1 fails and target 2 is learnt, learnt_[0] holds id 2.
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
