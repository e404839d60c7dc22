#pragma once
// Audio output: clips and the sources that play them.
//
// A source holds one clip at a time. Playing it starts the clip from its beginning, cutting
// off whatever the source played; the clip ends by itself once its length has passed in game
// time. Sources step with the platform services at the start of each frame, after game time
// has advanced, so a clip started at time t with length L has stopped playing by the
// every-frame steps of the first frame whose time reaches t + L: the same frame in which a
// routine that waits L seconds from t resumes.
#include "platform/engine/Asset.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"

#include <string>

namespace retablo {

class AudioClip : public Asset {
public:
    // A negative length is taken as none.
    AudioClip(std::string name, double lengthSeconds)
        : Asset(std::move(name)), length_(lengthSeconds > 0 ? lengthSeconds : 0) {}
    double length() const { return length_; }

private:
    double length_;
};

class AudioSource : public Behaviour {
public:
    Ref<AudioClip> clip;
    float volume = 1;

    AudioSource() = default;
    // A clone, made from the registered fields, plays nothing until told to.
    AudioSource(const AudioSource&) = delete;
    ~AudioSource() override;

    // Starts the clip from its beginning. A source without a clip, disabled, or on an object
    // inactive in the hierarchy plays nothing.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the clip while it plays, else 0.
    double time() const;

protected:
    // A source that is switched off falls silent.
    void OnDisable() override { Stop(); }

private:
    void Step();
    void Unsubscribe();

    bool playing_ = false;
    double startedAt_ = 0;
    Event<>::Id step_ = 0;
};

}  // namespace retablo
