#include "platform/ar/AR.h"

#include "platform/engine/Registry.h"

namespace retablo {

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

void ImageTracker::Load(ImageTargetController& controller) { controller.ReportLoad(true); }

RETABLO_CLASS(ImageTargetController, Behaviour) {
    c.Field("targetName", &ImageTargetController::targetName);
    c.Field("size", &ImageTargetController::size);
    c.Field("tracker", &ImageTargetController::tracker);
    c.Property("runtimeId", [](const ImageTargetController& t) { return t.Target().runtimeId; });
    c.Property("loaded", [](const ImageTargetController& t) { return t.loaded(); });
    c.Property("tracked", [](const ImageTargetController& t) { return t.tracked(); });
}

RETABLO_CLASS(ImageTracker, Behaviour) {}

RETABLO_CLASS(CameraImageRenderer, Behaviour) {}

}  // namespace retablo
