#include "platform/media/Video.h"

#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace retablo {

namespace {
std::map<std::string, VideoClip, std::less<>>& Sources() {
    static std::map<std::string, VideoClip, std::less<>> sources;
    return sources;
}
// Play time accumulates frame durations; a frame boundary reached exactly must count.
constexpr double kFrameEpsilon = 1e-6;
}  // namespace

void VideoSources::Add(const std::string& url, uint64_t frameCount, double frameRate) {
    Sources().insert_or_assign(url, VideoClip(url, frameCount, frameRate));
}

const VideoClip* VideoSources::Find(const std::string& url) {
    auto it = Sources().find(url);
    return it == Sources().end() ? nullptr : &it->second;
}

VideoPlayer::~VideoPlayer() { Unsubscribe(); }

const VideoClip* VideoPlayer::Source() const { return url.empty() ? clip.get() : VideoSources::Find(url); }

void VideoPlayer::Prepare() {
    if (!prepared_) preparing_ = true;
}

void VideoPlayer::Play() {
    Prepare();
    if (ended_) {
        ended_ = false;
        frame_ = 0;
        playTime_ = 0;
    }
    playing_ = true;
    paused_ = false;
}

void VideoPlayer::Pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
}

void VideoPlayer::Stop() {
    playing_ = paused_ = prepared_ = preparing_ = sought_ = ended_ = false;
    frame_ = 0;
    playTime_ = 0;
    frameCount_ = 0;
    frameRate_ = 0;
}

void VideoPlayer::SetFrame(int64_t frame) {
    uint64_t count = prepared_ ? frameCount_ : 0;
    if (!prepared_)
        if (const VideoClip* c = Source()) count = c->frameCount();
    frame = std::max<int64_t>(frame, 0);
    if (count > 0) frame = std::min(frame, static_cast<int64_t>(count - 1));
    frame_ = frame;
    const double rate = prepared_ ? frameRate_ : (Source() ? Source()->frameRate() : 0);
    playTime_ = rate > 0 ? static_cast<double>(frame) / rate : 0;
    sought_ = true;
    ended_ = false;
}

uint64_t VideoPlayer::frameCount() const { return prepared_ ? frameCount_ : 0; }
double VideoPlayer::frameRate() const {
    if (prepared_) return frameRate_;
    const VideoClip* c = Source();
    return c ? c->frameRate() : 0;
}
double VideoPlayer::time() const { return playTime_; }

void VideoPlayer::OnEnable() {
    if (!step_) step_ = Engine::Instance().onFrameStart.Add([this] { Step(); });
}

void VideoPlayer::OnDisable() { Unsubscribe(); }

void VideoPlayer::Step() {
    if (preparing_) {
        if (url.empty() && !clip) return;  // nothing to load yet
        const VideoClip* c = Source();
        preparing_ = false;
        if (!c) {
            playing_ = false;
            const std::string why = Format("No video at the address {0}.", url);
            Debug::LogError(why);
            errorReceived.Invoke(this, why);
            return;
        }
        prepared_ = true;
        frameCount_ = c->frameCount();
        frameRate_ = c->frameRate();
        // A seek made before the video was loaded holds within it.
        if (frameCount_ > 0) frame_ = std::min(frame_, static_cast<int64_t>(frameCount_ - 1));
        playTime_ = frameRate_ > 0 ? static_cast<double>(frame_) / frameRate_ : 0;
        prepareCompleted.Invoke(this);
    }
    if (!prepared_) return;
    const bool hold = sought_;
    sought_ = false;
    if (!playing_ || hold) return;
    if (frameCount_ == 0 || frameRate_ <= 0) return;
    playTime_ += Time::deltaTime();
    const double length = static_cast<double>(frameCount_) / frameRate_;
    if (playTime_ + kFrameEpsilon >= length) {
        if (isLooping) {
            playTime_ = std::fmod(playTime_ + kFrameEpsilon, length);
        } else {
            playing_ = false;
            ended_ = true;
            playTime_ = static_cast<double>(frameCount_ - 1) / frameRate_;
        }
        frame_ = static_cast<int64_t>(std::floor(playTime_ * frameRate_ + kFrameEpsilon));
        loopPointReached.Invoke(this);
        return;
    }
    frame_ = static_cast<int64_t>(std::floor(playTime_ * frameRate_ + kFrameEpsilon));
}

void VideoPlayer::Unsubscribe() {
    if (!step_) return;
    Engine::Instance().onFrameStart.Remove(step_);
    step_ = 0;
}

RETABLO_CLASS(VideoPlayer, Behaviour) {
    c.Field("clip", &VideoPlayer::clip);
    c.Field("url", &VideoPlayer::url);
    c.Field("isLooping", &VideoPlayer::isLooping);
    c.Property("isPlaying", [](const VideoPlayer& v) { return v.isPlaying(); });
    c.Property("isPaused", [](const VideoPlayer& v) { return v.isPaused(); });
    c.Property("isPrepared", [](const VideoPlayer& v) { return v.isPrepared(); });
    c.Property("frame", [](const VideoPlayer& v) { return v.frame(); });
    c.Property("frameCount", [](const VideoPlayer& v) { return v.frameCount(); });
    c.Property("frameRate", [](const VideoPlayer& v) { return v.frameRate(); });
    c.Property("time", [](const VideoPlayer& v) { return v.time(); });
    c.Operation("Prepare", &VideoPlayer::Prepare);
    c.Operation("Play", &VideoPlayer::Play);
    c.Operation("Pause", &VideoPlayer::Pause);
    c.Operation("Stop", &VideoPlayer::Stop);
    c.Operation("SetFrame", &VideoPlayer::SetFrame);
}

}  // namespace retablo
