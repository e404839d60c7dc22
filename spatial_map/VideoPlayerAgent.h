#pragma once
// The video prop of the map authoring tool: a prop whose object carries a video player
// plays the video from the streaming-assets folder (Kit::SetUpVideoSource) while its
// Playable switch is on, and pauses it while it is off.
//
//   state    condition               player
//   Waiting  not ready               untouched, whatever playable is
//   Playing  ready and playable      told to play at each status change
//   Paused   ready, not playable     told to pause at each status change
#include "platform/engine/Engine.h"
#include "platform/media/Video.h"

#include <string>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::Ref;
using retablo::VideoPlayer;

class VideoPlayerAgent : public Behaviour {
public:
    std::string VideoInStreamingAssets;  // set on the prop template
    Ref<VideoPlayer> player;
    bool ready = false;
    bool playable = true;

    bool Playable() const { return playable; }
    // Tells the player again even when the value is unchanged.
    void SetPlayable(bool value);
    void StatusChanged();

protected:
    void OnEnable() override;
    void Start() override;
};

}  // namespace SpatialMap_SparseSpatialMap
