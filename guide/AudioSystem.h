#pragma once
#include "platform/media/Audio.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BodyGuide {

using retablo::AudioClip;
using retablo::AudioSource;
using retablo::Behaviour;
using retablo::Button;
using retablo::Ref;
using retablo::Routine;

// The guide's narration: a found system's title clip, then its main clip; silence once a
// target is lost; and the clips that buttons play. One source plays them all, so each new
// clip cuts off the one before.
class AudioSystem : public Behaviour {
public:
    std::vector<Ref<AudioClip>> _audioClips;
    std::vector<Ref<AudioClip>> _audioTitulos;
    Ref<AudioSource> _audioSource;
    bool _stateTarget = false;  // a target was lost and none found since

    void GetTargetActive(const std::string& s);
    void SoundTargetlose();
    void StopMainAudio();
    void PlayMainAudio(int index);
    void AudioElement(Button* b);

protected:
    void Awake() override;
    void Update() override;

private:
    Routine DelaySounds(int n, double delay);
    void PlayClip(AudioClip& clip);
};

// The title clip's name for a target system name.
std::string TitleClipName(std::string_view system);
// The main clip's name for a title clip's name: its first two "_" pieces; none without "_".
std::optional<std::string> MainClipName(std::string_view title);

}  // namespace BodyGuide
