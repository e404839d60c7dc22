#pragma once
// The video on an image target: a surface below the target's object plays the video from
// the streaming-assets folder (Kit::SetUpVideoSource) while the target is tracked, is
// stretched to the target image's proportions when it is found, and shows only while the
// target is tracked and the video is prepared.
//
//   ready  found  prepared   surface  player
//   false  any    any        hidden   untouched
//   true   true   false      hidden   told to play (which prepares it)
//   true   true   true       shown    told to play
//   true   false  any        hidden   told to pause
#include "platform/ar/AR.h"
#include "platform/engine/Engine.h"
#include "platform/media/Video.h"
#include "platform/render/Mesh.h"

#include <string>

namespace ImageTracking_Video {

using retablo::Behaviour;
using retablo::ImageTargetController;
using retablo::MeshRenderer;
using retablo::Ref;
using retablo::VideoPlayer;

class VideoPlayerAgent : public Behaviour {
public:
    std::string VideoInStreamingAssets;
    bool FitTarget = true;  // scale the surface to the target image's proportions
    Ref<ImageTargetController> controller;
    Ref<MeshRenderer> meshRenderer;
    Ref<VideoPlayer> player;
    bool ready = false;
    bool prepared = false;  // never reset
    bool found = false;

    void StatusChanged();

protected:
    void Start() override;

private:
    void OnFound();
    void OnLost();
    void OnPrepared();
};

}  // namespace ImageTracking_Video
