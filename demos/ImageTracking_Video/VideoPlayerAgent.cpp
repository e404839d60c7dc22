/*
 * Plays a video on a surface according to whether its image target is tracked. Start finds the
 * target and the renderer, sets up the source and subscribes to events. From then on each handler
 * sets its flag and calls StatusChanged, which works out the renderer and player state afresh from
 * the flags, so target and player events may come in either order.
 */
#include "demos/ImageTracking_Video/VideoPlayerAgent.h"

#include "kit/StreamedVideoSource.h"
#include "platform/engine/Registry.h"

#include <cmath>
#include <memory>

namespace ImageTracking_Video {

using namespace retablo;

// The handlers are added only after the source is set up; if that fails, Start returns early and
// no target or player event reaches the agent.
void VideoPlayerAgent::Start() {
    controller = Ref<ImageTargetController>(gameObject().GetComponentInParent<ImageTargetController>());
    meshRenderer = Ref<MeshRenderer>(GetComponent<MeshRenderer>());
    // With ready still false, this hides the surface before the source is set up.
    StatusChanged();
    // Ready at once is applied by the next target or player event.
    if (Kit::SetUpVideoSource({*this, VideoInStreamingAssets, player, ready, [this] { StatusChanged(); }}) ==
        Kit::VideoSetUp::Failed)
        return;
    // Either end may go before the other: the handlers end with the agent.
    if (controller) {
        controller->TargetFound.Add(*this, [this] { OnFound(); });
        controller->TargetLost.Add(*this, [this] { OnLost(); });
    }
    if (player) player->prepareCompleted.Add(*this, [this](VideoPlayer*) { OnPrepared(); });
}

void VideoPlayerAgent::OnFound() {
    if (FitTarget && controller) {
        const glm::vec2 size = controller->Target().size;
        // A 0.2 by 0.1 target gives 2, so the surface is scaled to half its width in y. A zero
        // height gives infinity or NaN, which the check below turns away.
        const float aspect = size.x / size.y;
        // A target that reports no proportions keeps the surface as it is.
        if (std::isfinite(aspect) && aspect > 0) gameObject().transform().SetLocalScale({1, 1 / aspect, 1});
    }
    found = true;
    StatusChanged();
}

void VideoPlayerAgent::OnLost() {
    // prepared is left alone, so a target found again shows its surface at once.
    found = false;
    StatusChanged();
}

void VideoPlayerAgent::OnPrepared() {
    prepared = true;
    StatusChanged();
}

void VideoPlayerAgent::StatusChanged() {
    if (!ready) {
        if (meshRenderer) meshRenderer->SetEnabled(false);
        return;
    }
    if (found) {
        if (meshRenderer) meshRenderer->SetEnabled(prepared);
        // Play does not wait for prepared, since playing is what prepares the video.
        if (player) player->Play();
    } else {
        if (meshRenderer) meshRenderer->SetEnabled(false);
        if (player) player->Pause();
    }
}

RETABLO_CLASS(VideoPlayerAgent, Behaviour) {
    c.Field("VideoInStreamingAssets", &VideoPlayerAgent::VideoInStreamingAssets);
    c.Field("FitTarget", &VideoPlayerAgent::FitTarget);
    c.Field("controller", &VideoPlayerAgent::controller);
    c.Field("meshRenderer", &VideoPlayerAgent::meshRenderer);
    c.Field("player", &VideoPlayerAgent::player);
    c.Field("ready", &VideoPlayerAgent::ready);
    c.Field("prepared", &VideoPlayerAgent::prepared);
    c.Field("found", &VideoPlayerAgent::found);
}

}  // namespace ImageTracking_Video
