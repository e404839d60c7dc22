/*
 * Gives the picture of a video at a frame index, a time or a player's current position, through a
 * small list of open decoders kept in order of last use. Current and FrameAt both end in Frame,
 * which gets its decoder from Find and decodes only when the index differs from the picture held.
 * Returned frames belong to the list: a later call may overwrite or free them, so callers must use
 * or copy them first.
 */
#include "platform/media/VideoFrames.h"

#include "platform/engine/Application.h"
#include "platform/engine/Module.h"
#include "platform/engine/Reset.h"
#include "platform/media/Video.h"
#include "platform/media/VideoCodecs.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>

namespace retablo {
namespace {

// Few videos show at once; each open decoder holds a frame and a few reference pictures.
constexpr size_t kOpenDecoders = 4;

struct OpenVideo {
    std::string path;
    std::unique_ptr<VideoDecoder> decoder;
    VideoFrame frame;
};

// The decoders used last, the latest first.
std::list<OpenVideo>& Open() {
    static std::list<OpenVideo> open;
    return open;
}
const bool kVideoFramesResets = RegisterReset(Service::VideoFrames, &VideoFrames::Close);

OpenVideo* Find(const std::string& path, std::string& why) {
    auto& open = Open();
    auto it = std::find_if(open.begin(), open.end(), [&](const OpenVideo& v) { return v.path == path; });
    if (it != open.end()) {
        // Relinks the node without moving its contents. Frame relies on the result being at the
        // front.
        open.splice(open.begin(), open, it);
        return &open.front();
    }
    std::unique_ptr<VideoDecoder> decoder;
    try {
        decoder = LoadVideoCodecs().OpenDecoder(path, why);
    } catch (const ModuleError& e) {
        why = e.what();
        return nullptr;
    }
    if (!decoder) return nullptr;
    // Reached only once the new decoder has opened, so a file that fails to open pushes none out.
    if (open.size() >= kOpenDecoders) open.pop_back();
    OpenVideo& v = open.emplace_front(OpenVideo{path, std::move(decoder), {}});
    v.frame.width = v.decoder->info().width;
    v.frame.height = v.decoder->info().height;
    return &v;
}

}  // namespace

const VideoFrame* VideoFrames::Frame(const std::string& path, int64_t index, std::string& why) {
    OpenVideo* v = Find(path, why);
    if (!v) return nullptr;
    const auto last = static_cast<int64_t>(v->decoder->info().frames) - 1;
    // The inner max keeps the upper bound from falling below 0 when the file reports no frames, as
    // clamp requires.
    index = std::clamp<int64_t>(index, 0, std::max<int64_t>(last, 0));
    if (v->frame.index == index) return &v->frame;
    v->frame.rgba.resize(static_cast<size_t>(v->frame.width) * static_cast<size_t>(v->frame.height) * 4);
    if (!v->decoder->Decode(index, v->frame.rgba.data(), why)) {
        Open().pop_front();  // a decoder that failed starts afresh next time
        return nullptr;
    }
    // Recorded only after a successful decode, so the index always matches the pixels.
    v->frame.index = index;
    return &v->frame;
}

const VideoFrame* VideoFrames::FrameAt(const std::string& path, double seconds, std::string& why) {
    OpenVideo* v = Find(path, why);
    if (!v) return nullptr;
    // The player's own rounding: a frame boundary reached by summed durations counts.
    const double frame = std::floor(std::max(seconds, 0.0) * v->decoder->info().rate + 1e-6);
    // One past the last frame, which Frame then limits. Taking the minimum as a double keeps a
    // huge time from overflowing the cast: 10 seconds of a 50-frame video at 25 gives 250, then
    // 50, then frame 49.
    const double last = static_cast<double>(v->decoder->info().frames);
    return Frame(path, static_cast<int64_t>(std::min(frame, last)), why);
}

const VideoFrame* VideoFrames::Current(const VideoPlayer& player, std::string& why) {
    // Cleared first, so the early null returns below, which mean there is no picture to show,
    // leave it empty.
    why.clear();
    if (!player.isPrepared()) return nullptr;
    if (!player.filePath().empty()) return Frame(player.filePath(), player.frame(), why);
    const VideoClip* clip = player.source == VideoSource::VideoClip ? player.clip.get() : nullptr;
    if (!clip || clip->picture().empty()) return nullptr;
    return Frame(Application::streamingAssetsPath() + "/" + clip->picture(), player.frame(), why);
}

// Frees the pictures too, so pointers returned earlier end here.
void VideoFrames::Close() { Open().clear(); }

}  // namespace retablo
