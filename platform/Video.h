/*
 * Holds the play state behind two switches: Play leaves the frame number alone, while Stop also
 * returns it to zero.
 */
#pragma once
// Media: the video player.
#include "platform/Engine.h"
#include "platform/Registry.h"

#include <cstdint>
#include <string>

namespace retablo {

class VideoPlayer : public Behaviour {
public:
    void Play() { playing_ = true; }
    void Stop() {
        playing_ = false;
        frame_ = 0;
    }
    bool isPlaying() const { return playing_; }

private:
    bool playing_ = false;
    int64_t frame_ = 0;
};

}  // namespace retablo
