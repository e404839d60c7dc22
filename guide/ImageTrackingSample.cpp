/*
 * Routes the image targets' tracking events to the rest of the guide. On waking it looks up one
 * target per system by name, keeps its controller in a field and subscribes to its four events.
 * Found and lost go to the narration, the interface panels and the body models, then to the log;
 * load and unload are only logged. The targets must exist before this component wakes, since the
 * lookup is not repeated here.
 */
#include "guide/ImageTrackingSample.h"

#include "guide/BodyGuideContent.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"
#include "platform/engine/VectorText.h"

namespace ImageTracking_ImageTarget {

using namespace retablo;

namespace {
// Doubled braces print as single ones and the numbers pick arguments by position: id 3 and name
// oseo give "Found target {id = 3, name = oseo}".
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
// This catches a differing count only. A changed order in kSystems would still compile and put
// controllers in the wrong fields.
static_assert(std::size(kControllerFields) == BodyGuide::kSystems.size());

// The system object has to stay the target's first child, because its name selects the narration.
GameObject* FirstChild(GameObject& g) {
    return g.transform().childCount() > 0 ? &g.transform().GetChild(0).gameObject() : nullptr;
}
}  // namespace

// Index i pairs both tables: 2 finds "ImageTarget-Oseo" and fills controllerOseo. A missing target
// or controller leaves that field null and gets no handlers.
void ImageTrackingSample::Awake() {
    for (size_t i = 0; i < BodyGuide::kSystems.size(); ++i) {
        GameObject* target = GameObject::Find(BodyGuide::kSystems[i].target);
        this->*kControllerFields[i] = Ref<ImageTargetController>(target ? target->GetComponent<ImageTargetController>() : nullptr);
        AddTargetControllerEvents(this->*kControllerFields[i]);
    }
}

void ImageTrackingSample::AddTargetControllerEvents(Ref<ImageTargetController> controller) {
    ImageTargetController* c = controller.get();
    if (!c) return;
    // Either end may go before the other: the handlers end with the dispatcher, and a target
    // that is gone raises nothing.
    c->TargetFound.Add(*this, [this, c] { Found(*c); });
    c->TargetLost.Add(*this, [this, c] { Lost(*c); });
    c->TargetLoad.Add(*this, [this, c](ImageTarget target, bool status) { Loaded(*c, target, status); });
    c->TargetUnload.Add(*this, [this](ImageTarget target, bool status) { Unloaded(target, status); });
}

// The scene assigns the three receivers after adding this component, so each is checked when an
// event arrives. The narration gets the system's name, the other two the target object itself.
void ImageTrackingSample::Found(ImageTargetController& controller) {
    GameObject& g = controller.gameObject();
    // A target without a child names no system, so there is no narration for it.
    if (GameObject* system = FirstChild(g); system && _audioSystem) _audioSystem->GetTargetActive(system->name());
    if (_interfazBehaviour) _interfazBehaviour->GetTargetActive(&g);
    if (_systemsHumanBody) _systemsHumanBody->GetTargetActive(&g);
    ImageTarget t = controller.Target();
    Debug::LogFormat(kFoundFormat, t.runtimeId, t.name);
}

// Needs no child, unlike the narration step in Found, so the sound call is made for any lost
// target.
void ImageTrackingSample::Lost(ImageTargetController& controller) {
    GameObject& g = controller.gameObject();
    if (_audioSystem) _audioSystem->SoundTargetlose();
    if (_interfazBehaviour) _interfazBehaviour->GetTargetLose(&g);
    if (_systemsHumanBody) _systemsHumanBody->GetTargetLose(&g);
    ImageTarget t = controller.Target();
    Debug::LogFormat(kLostFormat, t.runtimeId, t.name);
}

// A failed load also arrives here, with status false, and changes nothing but the logged line.
void ImageTrackingSample::Loaded(ImageTargetController& controller, const ImageTarget& target, bool status) {
    const std::string tracker = controller.tracker ? controller.tracker->gameObject().name() : "none";
    Debug::LogFormat(kLoadFormat, target.runtimeId, target.name, VectorText(controller.size), tracker, status);
}

void ImageTrackingSample::Unloaded(const ImageTarget& target, bool status) {
    Debug::LogFormat(kUnloadFormat, target.runtimeId, target.name, status);
}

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
