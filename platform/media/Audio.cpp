#include "platform/media/Audio.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"

namespace retablo {

namespace {
// The frame loop's own tolerance, so a clip and a wait of the same length end together.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

AudioSource::~AudioSource() { Unsubscribe(); }

void AudioSource::Play() {
    if (!clip || !enabled() || !gameObject().activeInHierarchy()) return;
    playing_ = true;
    startedAt_ = Time::time();
    // Only a playing source steps, so silent ones cost the frame nothing.
    if (!step_) step_ = Engine::Instance().services.Add(ServiceStep::Audio, [this] { Step(); });
}

void AudioSource::Stop() {
    playing_ = false;
    Unsubscribe();
}

double AudioSource::time() const { return playing_ ? Time::time() - startedAt_ : 0; }

void AudioSource::Step() {
    if (!playing_) return;
    if (!clip || Time::time() + kTimeEpsilon >= startedAt_ + clip->length()) Stop();
}

void AudioSource::Unsubscribe() {
    if (!step_) return;
    Engine::Instance().services.Remove(step_);
    step_ = 0;
}

RETABLO_CLASS(AudioSource, Behaviour) {
    c.Field("clip", &AudioSource::clip);
    c.Field("volume", &AudioSource::volume);
    c.Property("isPlaying", [](const AudioSource& s) { return s.isPlaying(); });
    c.Property("time", [](const AudioSource& s) { return s.time(); });
    c.Operation("Play", &AudioSource::Play);
    c.Operation("Stop", &AudioSource::Stop);
    c.CloneFromFields();
}

}  // namespace retablo
