/*
 * Turns a player's source into a frame count and rate, then works out the shown frame from
 * accumulated play time. The control methods change state without loading anything: Prepare and
 * Play raise preparing_, and the next Step calls Load, which sets prepared_ on success. Load asks
 * the table of registered addresses first, then the file system, then the web base URL. After that
 * Step adds the frame's duration to playTime_ and derives frame_ from it, so a seek has to set
 * both. The table is shared by all players and emptied by the service reset.
 */
#include "platform/media/Video.h"

#include "platform/media/Mp4Info.h"
#include "platform/media/VideoCodecs.h"

#include "platform/engine/Log.h"
#include "platform/engine/Module.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"


#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

namespace retablo {

namespace {
// A map keeps its nodes in place, so a pointer into it outlives later additions; the reset that
// clears the map ends it.
std::map<std::string, VideoClip, std::less<>>& Sources() {
    static std::map<std::string, VideoClip, std::less<>> sources;
    return sources;
}
// Play time accumulates frame durations; a frame boundary reached exactly must count.
constexpr double kFrameEpsilon = 1e-6;

constexpr std::string_view kNoVideo = "No video at the address {0}.";
constexpr std::string_view kNotAVideo = "The file at {0} is not a video: {1}.";
constexpr std::string_view kNoCodecs = "The video at {0} cannot be opened: {1}.";
constexpr std::string_view kWebVideoSetting = "web_video_url";
constexpr std::string_view kWebVideoDefault = "https://retablo.app/videos/";
constexpr std::string_view kBadWebVideoUrl =
    "The web video base URL \"{0}\" must begin with https://, name a host, hold no space and end with /; using {1}";

bool& BadWebUrlReported() {
    static bool reported = false;
    return reported;
}
// Clearing the flag along with the sources lets a bad base URL be reported again after a reset.
const bool kVideoResets = RegisterReset(Service::Video, [] {
    BadWebUrlReported() = false;
    Sources().clear();
});

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of a file URL ("file:///..." or "file://localhost/..."), decoded; false
// for any other address.
bool FileUrlPath(std::string_view url, std::string& path) {
    constexpr std::string_view kFile = "file://";
    if (!url.starts_with(kFile)) return false;
    url.remove_prefix(kFile.size());
    // Takes 9 of the 10 characters matched, so the slash stays as the root of the path.
    if (url.starts_with("localhost/")) url.remove_prefix(9);
    if (!url.starts_with('/')) return false;
    path.clear();
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // Both digits must lie inside the address before either is read. A bad first digit makes
        // lo -1 as well, so one test covers both. "%20" gives 2 * 16 + 0 = 32, a space.
        const int hi = i + 2 < url.size() ? HexDigit(url[i + 1]) : -1, lo = hi >= 0 ? HexDigit(url[i + 2]) : -1;
        if (lo < 0) return false;
        const char c = static_cast<char>(hi * 16 + lo);
        // An encoded zero byte would cut the path short where it is passed on as a C string.
        if (c == '\0') return false;
        path += c;
        i += 2;
    }
    return true;
}

bool IsWebVideo(std::string_view url) {
    const std::string base = WebVideoBaseUrl();
    if (!url.starts_with(base)) return false;
    const std::string_view name = url.substr(base.size());
    // Just a bare name directly under the base counts: base + "a.mp4" passes, base + "x/a.mp4"
    // does not.
    return !name.empty() && name.find('/') == std::string_view::npos;
}
}  // namespace

// An https:// address of a host, ending in "/", with no space or control character in it.
static bool IsWebVideoBase(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (!url.starts_with(kScheme) || !url.ends_with('/')) return false;
    const std::string_view rest = url.substr(kScheme.size());
    const size_t hostEnd = rest.find('/');
    if (hostEnd == 0 || hostEnd == std::string_view::npos) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return false;
    return true;
}

std::string WebVideoBaseUrl() {
    std::string url = Settings::Get(kWebVideoSetting, kWebVideoDefault);
    if (IsWebVideoBase(url)) return url;
    if (!BadWebUrlReported()) {
        BadWebUrlReported() = true;
        Debug::LogErrorFormat(kBadWebVideoUrl, url, kWebVideoDefault);
    }
    return std::string(kWebVideoDefault);
}

void VideoSources::Add(const std::string& url, uint64_t frameCount, double frameRate) {
    // An address already present is assigned in place, so a pointer got earlier from Find then
    // shows the new count and rate.
    Sources().insert_or_assign(url, VideoClip(url, frameCount, frameRate));
}

const VideoClip* VideoSources::Find(const std::string& url) {
    auto it = Sources().find(url);
    return it == Sources().end() ? nullptr : &it->second;
}

VideoPlayer::~VideoPlayer() { Unsubscribe(); }

const VideoClip* VideoPlayer::Source() const {
    // Null for a file or web address that is not registered; those are settled in Load.
    return source == VideoSource::VideoClip ? clip.get() : VideoSources::Find(url);
}

// Waiting leaves preparing_ set in Step, so the load is tried again at the next step until a clip
// or address turns up. A registered address wins over a real file of the same URL.
VideoPlayer::Loading VideoPlayer::Load(std::string& why) {
    width_ = height_ = 0;
    filePath_.clear();
    if (source == VideoSource::Url && url.empty()) return Loading::Waiting;
    if (const VideoClip* c = Source()) {
        frameCount_ = c->frameCount();
        frameRate_ = c->frameRate();
        return Loading::Loaded;
    }
    if (source == VideoSource::VideoClip) return Loading::Waiting;
    std::string path;
    if (FileUrlPath(url, path)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            why = Format(kNoVideo, url);
            return Loading::Failed;
        }
        VideoFileInfo file;
        std::string problem;
        try {
            // The codec module is loaded just when the plain reader turns the file down, so a
            // ModuleError can arise only then.
            if (!ReadMp4Info(path, file) && !LoadVideoCodecs().ReadInfo(path, file, problem)) {
                why = Format(kNotAVideo, url, problem);
                return Loading::Failed;
            }
        } catch (const ModuleError& e) {
            why = Format(kNoCodecs, url, e.what());
            return Loading::Failed;
        }
        frameCount_ = file.frames;
        frameRate_ = file.rate;
        width_ = file.width;
        height_ = file.height;
        filePath_ = path;
        return Loading::Loaded;
    }
    if (IsWebVideo(url)) {
        // With no count and no rate, Step returns before it advances time or divides by the rate.
        frameCount_ = 0;
        frameRate_ = 0;
        return Loading::Loaded;
    }
    why = Format(kNoVideo, url);
    return Loading::Failed;
}

void VideoPlayer::Prepare() {
    // Does nothing while prepared, so a changed source is not picked up until Stop has cleared
    // prepared_.
    if (!prepared_) preparing_ = true;
}

void VideoPlayer::Play() {
    Prepare();
    // Set when a video that does not loop runs out. Without it, Play resumes from the current
    // frame.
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
    // Clearing preparing_ also drops a preparation still pending, and no event is raised for it.
    playing_ = paused_ = prepared_ = preparing_ = sought_ = ended_ = false;
    frame_ = 0;
    playTime_ = 0;
    frameCount_ = 0;
    frameRate_ = 0;
}

// Before preparation the upper limit comes from a known clip; otherwise the frame is held at 0 or
// above and Step limits it after loading. With 100 frames at 25 a second, SetFrame(250) gives
// frame 99 and play time 99 / 25 = 3.96.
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
    // A seek after the end makes Play go on from the sought frame instead of starting over.
    ended_ = false;
}

uint64_t VideoPlayer::frameCount() const { return prepared_ ? frameCount_ : 0; }
double VideoPlayer::frameRate() const {
    // Unlike the count, the rate of a known clip is reported before preparation too.
    if (prepared_) return frameRate_;
    const VideoClip* c = Source();
    return c ? c->frameRate() : 0;
}
double VideoPlayer::time() const { return playTime_; }

void VideoPlayer::OnEnable() {
    // The callback holds a bare this, so the subscription must end before the player does. A step_
    // of 0 means none, which keeps a second enable from subscribing twice.
    if (!step_) step_ = Engine::Instance().services.Add(ServiceStep::Video, [this] { Step(); });
}

void VideoPlayer::OnDisable() { Unsubscribe(); }

void VideoPlayer::Step() {
    if (preparing_) {
        std::string why;
        const Loading loading = Load(why);
        if (loading == Loading::Waiting) return;
        // Cleared before the events are raised, so a handler may ask for another preparation.
        preparing_ = false;
        if (loading == Loading::Failed) {
            playing_ = false;
            Debug::LogError(why);
            errorReceived.Invoke(this, why);
            return;
        }
        prepared_ = true;
        // A seek made before the video was loaded holds within it.
        if (frameCount_ > 0) frame_ = std::min(frame_, static_cast<int64_t>(frameCount_ - 1));
        playTime_ = frameRate_ > 0 ? static_cast<double>(frame_) / frameRate_ : 0;
        // Handlers run before the tests below: Play called in one takes effect in this same step,
        // and Stop ends the step.
        prepareCompleted.Invoke(this);
    }
    if (!prepared_) return;
    // Used up by one prepared step, even a paused one; a seek made before preparation waits for
    // the step that completes it.
    const bool hold = sought_;
    sought_ = false;
    if (!playing_ || hold) return;
    if (frameCount_ == 0 || frameRate_ <= 0) return;
    playTime_ += Time::deltaTime();
    const double length = static_cast<double>(frameCount_) / frameRate_;
    // With 50 frames at 25 a second the length is 2. Moving from 1.98 by 0.04 gives 2.02: looping
    // wraps to about 0.02, frame 0; otherwise time goes back to 49 / 25 = 1.96, frame 49. A step
    // longer than the whole video still wraps into range, with a single event.
    if (playTime_ + kFrameEpsilon >= length) {
        if (isLooping) {
            playTime_ = std::fmod(playTime_ + kFrameEpsilon, length);
        } else {
            playing_ = false;
            ended_ = true;
            playTime_ = static_cast<double>(frameCount_ - 1) / frameRate_;
        }
        // Set before the event so that handlers see the new frame, and nothing is written after
        // it, so a Stop or seek made there holds.
        frame_ = static_cast<int64_t>(std::floor(playTime_ * frameRate_ + kFrameEpsilon));
        loopPointReached.Invoke(this);
        return;
    }
    frame_ = static_cast<int64_t>(std::floor(playTime_ * frameRate_ + kFrameEpsilon));
}

void VideoPlayer::Unsubscribe() {
    if (!step_) return;
    Engine::Instance().services.Remove(step_);
    step_ = 0;
}

// Play state is exposed as properties, not fields, which keeps it out of clones. A new public
// setting needs a Field here to be carried over.
RETABLO_CLASS(VideoPlayer, Behaviour) {
    c.Field("source", &VideoPlayer::source,
            [](VideoSource s) { return std::string(s == VideoSource::Url ? "Url" : "VideoClip"); });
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
    c.Property("width", [](const VideoPlayer& v) { return v.width(); });
    c.Property("height", [](const VideoPlayer& v) { return v.height(); });
    c.Operation("Prepare", &VideoPlayer::Prepare);
    c.Operation("Play", &VideoPlayer::Play);
    c.Operation("Pause", &VideoPlayer::Pause);
    c.Operation("Stop", &VideoPlayer::Stop);
    c.Operation("SetFrame", &VideoPlayer::SetFrame);
    c.CloneFromFields();
}

}  // namespace retablo
