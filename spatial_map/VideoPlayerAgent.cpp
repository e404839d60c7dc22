/*
 * Keeps a video player in step with two flags, ready and playable. SetPlayable, OnEnable and Start
 * all lead to StatusChanged, which does nothing until the source is ready and a player exists.
 */
#include "spatial_map/VideoPlayerAgent.h"

#include "kit/StreamedVideoSource.h"
#include "platform/engine/Registry.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

void VideoPlayerAgent::SetPlayable(bool value) {
    playable = value;
    StatusChanged();
}

void VideoPlayerAgent::StatusChanged() {
    if (!ready || !player) return;
    if (playable) player->Play();
    else player->Pause();
}

void VideoPlayerAgent::OnEnable() { StatusChanged(); }

void VideoPlayerAgent::Start() {
    const Kit::VideoSetUp setUp = Kit::SetUpVideoSource(
        {*this, VideoInStreamingAssets, player, ready, [this] { StatusChanged(); }});
    // Applies the current switch when the source is ready at once; otherwise that is left to the
    // callback passed above.
    if (setUp == Kit::VideoSetUp::Ready) StatusChanged();
}

RETABLO_CLASS(VideoPlayerAgent, Behaviour) {
    c.Field("VideoInStreamingAssets", &VideoPlayerAgent::VideoInStreamingAssets);
    c.Field("player", &VideoPlayerAgent::player);
    c.Field("ready", &VideoPlayerAgent::ready);
    c.Field("playable", &VideoPlayerAgent::playable);
    c.Property("Playable", [](const VideoPlayerAgent& a) { return a.Playable(); });
}

}  // namespace SpatialMap_SparseSpatialMap
