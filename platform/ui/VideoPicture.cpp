#include "platform/ui/VideoPicture.h"

#include "platform/media/VideoFrames.h"
#include "platform/render/Art.h"
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

namespace retablo {

namespace {
// What a warning about the player's pictures names: its address, or its clip's file.
const std::string& PictureName(const VideoPlayer& player) {
    const VideoClip* clip = player.source == VideoSource::VideoClip ? player.clip.get() : nullptr;
    return clip ? clip->picture() : player.url;
}
}  // namespace

void DrawVideoFrame(Painter& p, const ScreenRect& r, const VideoPlayer& player) {
    std::string why;
    if (const VideoFrame* frame = VideoFrames::Current(player, why)) {
        if (frame->rgba.size() >= static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4)
            p.Draw(r, frame->rgba.data(), frame->width, frame->height, {1, 1, 1, 1});
        return;
    }
    if (!why.empty()) WarnArtOnce(PictureName(player), why);
    p.Fill(r, {0.07f, 0.08f, 0.1f, 1});
    const float side = std::min(r.width, r.height) * 0.28f;
    const float cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f;
    if (player.isPlaying()) {
        p.Fill({cx - side * 0.4f, cy - side * 0.5f, side * 0.28f, side}, {1, 1, 1, 0.8f});
        p.Fill({cx + side * 0.12f, cy - side * 0.5f, side * 0.28f, side}, {1, 1, 1, 0.8f});
    } else {
        p.Triangle(cx - side * 0.4f, cy - side * 0.5f, cx - side * 0.4f, cy + side * 0.5f, cx + side * 0.5f, cy, {1, 1, 1, 0.8f});
    }
    const double frames = static_cast<double>(player.frameCount());
    const float share = frames > 0 ? static_cast<float>(std::clamp(static_cast<double>(player.frame()) / frames, 0.0, 1.0)) : 0;
    const float h = std::max(2.f, r.height * 0.025f);
    p.Fill({r.x, r.y, r.width, h}, {1, 1, 1, 0.25f});
    p.Fill({r.x, r.y, r.width * share, h}, {0.9f, 0.2f, 0.2f, 1});
}

}  // namespace retablo

namespace retablo {
namespace {

// A video surface in the scene (a mesh with a player on its object) shows its current
// frame, or a dark screen while it has none.
const bool kVideoSurfaces = AddSurfaceImageSource([](const GameObject& g, SurfaceImage& out) {
    const auto* player = g.GetComponent<VideoPlayer>();
    if (!player || !player->isActiveAndEnabled()) return false;
    std::string why;
    const VideoFrame* frame = VideoFrames::Current(*player, why);
    if (!why.empty()) WarnArtOnce(PictureName(*player), why);
    if (frame && frame->rgba.size() >= static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4) {
        // The decoder's frame changes at its next call: the picture keeps a copy.
        auto pixels = std::make_shared<std::vector<uint8_t>>(frame->rgba);
        out.image = RenderImage::Rgba(pixels->data(), frame->width, frame->height);
        out.holder = std::move(pixels);
        return true;
    }
    out.color = {0.07f, 0.08f, 0.1f, 1};
    return true;
});

}  // namespace
}  // namespace retablo
