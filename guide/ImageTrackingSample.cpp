/*
 * Connects the image targets to the rest of the guide. Awake looks up the target objects by name,
 * stores their controllers in the matching fields and subscribes four handlers to each one found.
 * From then on the events drive everything: found and lost are passed to the narration, the
 * interface and the model presenter and then logged, while load and unload are only logged.
 */
#include "guide/ImageTrackingSample.h"

#include "guide/BodyGuideContent.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"
#include "platform/engine/VectorText.h"

namespace ImageTracking_ImageTarget {

using namespace retablo;

namespace {
// In these formats a doubled brace prints one brace and {0} is an argument: id 7 and name "a" give
// "Found target {id = 7, name = a}".
constexpr const char* kFoundFormat = "Found target {{id = {0}, name = {1}}}";
constexpr const char* kLostFormat = "Lost target {{id = {0}, name = {1}}}";
constexpr const char* kLoadFormat = "Load target {{id = {0}, name = {1}, size = {2}}} into {3} => {4}";
constexpr const char* kUnloadFormat = "Unload target {{id = {0}, name = {1}}} => {2}";

// The fields the six targets fill, in the order of the guide's systems.
constexpr Ref<ImageTargetController> ImageTrackingSample::*kControllerFields[] = {
    &ImageTrackingSample::controllerRespiratorio, &ImageTrackingSample::controllerCirculatorio,
    &ImageTrackingSample::controllerOseo,         &ImageTrackingSample::controllerDigestivo,
    &ImageTrackingSample::controllerMuscular,     &ImageTrackingSample::controllerNervioso,
};
// Awake uses one index for both lists, so a system added to only one of them stops the build. The
// order is not checked: the pairing is by position alone.
static_assert(std::size(kControllerFields) == BodyGuide::kSystems.size());

GameObject* FirstChild(GameObject& g) {
    return g.transform().childCount() > 0 ? &g.transform().GetChild(0).gameObject() : nullptr;
}
}  // namespace

void ImageTrackingSample::Awake() {
    for (size_t i = 0; i < BodyGuide::kSystems.size(); ++i) {
        GameObject* target = GameObject::Find(BodyGuide::kSystems[i].target);
        // A missing object and an object without a controller both store null, which replaces
        // whatever the field held before.
        this->*kControllerFields[i] = Ref<ImageTargetController>(target ? target->GetComponent<ImageTargetController>() : nullptr);
        AddTargetControllerEvents(this->*kControllerFields[i]);
    }
}

void ImageTrackingSample::AddTargetControllerEvents(Ref<ImageTargetController> controller) {
    // The four handlers share this one record, which lives until the last of them is dropped.
    auto record = std::make_shared<Subscription>(Subscription{Ref<ImageTrackingSample>(this), controller});
    if (!controller) return;
    // Either end may go before the other; a handler whose dispatcher or target is gone does nothing.
    controller->TargetFound.Add([record] {
        if (record->sample && record->controller) record->sample->Found(*record->controller);
    });
    controller->TargetLost.Add([record] {
        if (record->sample && record->controller) record->sample->Lost(*record->controller);
    });
    controller->TargetLoad.Add([record](ImageTarget target, bool status) {
        if (record->sample && record->controller) record->sample->Loaded(*record->controller, target, status);
    });
    controller->TargetUnload.Add([record](ImageTarget target, bool status) {
        // The log line needs only the event's own arguments, so the controller is not tested here.
        if (record->sample) record->sample->Unloaded(target, status);
    });
}

void ImageTrackingSample::Found(ImageTargetController& controller) {
    GameObject& g = controller.gameObject();
    // A target without a child names no system, so there is no narration for it.
    if (GameObject* system = FirstChild(g); system && _audioSystem) _audioSystem->GetTargetActive(system->name());
    // These two get the target object and look for its first child themselves; without one they
    // find nothing to show.
    if (_interfazBehaviour) _interfazBehaviour->GetTargetActive(&g);
    if (_systemsHumanBody) _systemsHumanBody->GetTargetActive(&g);
    ImageTarget t = controller.Target();
    Debug::LogFormat(kFoundFormat, t.runtimeId, t.name);
}

// Needs no child lookup, unlike Found: the narration call takes no name, and the interface works
// out the page sets from the target.
void ImageTrackingSample::Lost(ImageTargetController& controller) {
    GameObject& g = controller.gameObject();
    if (_audioSystem) _audioSystem->SoundTargetlose();
    if (_interfazBehaviour) _interfazBehaviour->GetTargetLose(&g);
    if (_systemsHumanBody) _systemsHumanBody->GetTargetLose(&g);
    ImageTarget t = controller.Target();
    Debug::LogFormat(kLostFormat, t.runtimeId, t.name);
}

void ImageTrackingSample::Loaded(ImageTargetController& controller, const ImageTarget& target, bool status) {
    // The tracker may be unset, and the log then says "none" in its place.
    const std::string tracker = controller.tracker ? controller.tracker->gameObject().name() : "none";
    Debug::LogFormat(kLoadFormat, target.runtimeId, target.name, VectorText(controller.size), tracker, status);
}

void ImageTrackingSample::Unloaded(const ImageTarget& target, bool status) {
    Debug::LogFormat(kUnloadFormat, target.runtimeId, target.name, status);
}

// Awake assigns the six controller fields, so values given to them earlier do not last. The other
// three are only read in this code and must be set from outside for events to be passed on.
RETABLO_CLASS(ImageTrackingSample, Behaviour) {
    c.Field("controllerRespiratorio", &ImageTrackingSample::controllerRespiratorio);
    c.Field("controllerCirculatorio", &ImageTrackingSample::controllerCirculatorio);
    c.Field("controllerOseo", &ImageTrackingSample::controllerOseo);
    c.Field("controllerDigestivo", &ImageTrackingSample::controllerDigestivo);
    c.Field("controllerMuscular", &ImageTrackingSample::controllerMuscular);
    c.Field("controllerNervioso", &ImageTrackingSample::controllerNervioso);
    c.Field("_interfazBehaviour", &ImageTrackingSample::_interfazBehaviour);
    c.Field("_systemsHumanBody", &ImageTrackingSample::_systemsHumanBody);
    c.Field("_audioSystem", &ImageTrackingSample::_audioSystem);
}

}  // namespace ImageTracking_ImageTarget
