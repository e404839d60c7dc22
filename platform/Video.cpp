/*
 * Exposes the player's playing state and its two operations to the class registry.
 */
#include "platform/Video.h"

namespace retablo {

RETABLO_CLASS(VideoPlayer, Behaviour) {
    c.Property("isPlaying", [](const VideoPlayer& v) { return v.isPlaying(); });
    c.Operation("Play", &VideoPlayer::Play);
    c.Operation("Stop", &VideoPlayer::Stop);
}

}  // namespace retablo
