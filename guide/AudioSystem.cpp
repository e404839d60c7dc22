/*
 * Plays a title clip when a target is found, then the matching main clip once the title's length
 * has passed. GetTargetActive finds the title by name, PlayMainAudio starts it, and the
 * DelaySounds routine follows up with the main clip. The lost flag ties this together:
 * SoundTargetlose sets it, Update keeps the source stopped while it holds, and GetTargetActive
 * clears it.
 */
#include "guide/AudioSystem.h"

#include "platform/engine/Registry.h"

namespace BodyGuide {

using namespace retablo;

namespace {
constexpr std::string_view kTitleSuffix = "_Titulo";
}  // namespace

std::string TitleClipName(std::string_view system) { return std::string(system) + std::string(kTitleSuffix); }

// "A_B_Titulo" is cut at its second "_", giving "A_B". With a single "_" the second search finds
// nothing and the whole name comes back.
std::optional<std::string> MainClipName(std::string_view title) {
    size_t first = title.find('_');
    if (first == std::string_view::npos) return std::nullopt;
    return std::string(title.substr(0, title.find('_', first + 1)));
}

void AudioSystem::Awake() {
    // A source assigned beforehand wins over the one on this object.
    if (!_audioSource) _audioSource = Ref<AudioSource>(GetComponent<AudioSource>());
}

void AudioSystem::Update() {
    if (_stateTarget) StopMainAudio();
}

void AudioSystem::StopMainAudio() {
    if (_audioSource) _audioSource->Stop();
}

void AudioSystem::SoundTargetlose() { _stateTarget = true; }

void AudioSystem::PlayClip(AudioClip& clip) {
    if (!_audioSource) return;
    _audioSource->clip = Ref<AudioClip>(clip);
    _audioSource->Play();
}

void AudioSystem::GetTargetActive(const std::string& s) {
    // Cleared even if no title matches; left set, the next Update would silence the title started
    // below.
    _stateTarget = false;
    const std::string title = TitleClipName(s);
    for (size_t i = 0; i < _audioTitulos.size(); ++i)
        if (_audioTitulos[i] && _audioTitulos[i]->name() == title) PlayMainAudio(static_cast<int>(i));
}

void AudioSystem::PlayMainAudio(int index) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= _audioTitulos.size() || !_audioTitulos[index]) return;
    AudioClip& title = *_audioTitulos[index];
    PlayClip(title);
    StartRoutine(DelaySounds(index, title.length()));
}

Routine AudioSystem::DelaySounds(int n, double delay) {
    co_await WaitForSeconds{delay};
    // The list may have changed during the wait, so the index and clip are checked again.
    AudioClip* title = _audioTitulos.size() > static_cast<size_t>(n) ? _audioTitulos[n].get() : nullptr;
    std::optional<std::string> main = title ? MainClipName(title->name()) : std::nullopt;
    if (!main) co_return;
    // A target lost during the title keeps the main clip from starting.
    for (auto& clip : _audioClips)
        if (clip && clip->name() == *main && !_stateTarget) PlayClip(*clip);
}

// A button plays the clip that shares its object's name.
void AudioSystem::AudioElement(Button* b) {
    if (!b) return;
    const std::string& name = b->gameObject().name();
    for (auto& clip : _audioClips)
        if (clip && clip->name() == name) PlayClip(*clip);
}

RETABLO_CLASS(AudioSystem, Behaviour) {
    c.Field("_audioClips", &AudioSystem::_audioClips);
    c.Field("_audioTitulos", &AudioSystem::_audioTitulos);
    c.Field("_audioSource", &AudioSystem::_audioSource);
    c.Field("_stateTarget", &AudioSystem::_stateTarget);
    c.Operation("GetTargetActive", &AudioSystem::GetTargetActive);
    c.Operation("SoundTargetlose", &AudioSystem::SoundTargetlose);
    c.Operation("StopMainAudio", &AudioSystem::StopMainAudio);
    c.Operation("PlayMainAudio", &AudioSystem::PlayMainAudio);
    c.Operation("AudioElement", &AudioSystem::AudioElement);
}

}  // namespace BodyGuide
