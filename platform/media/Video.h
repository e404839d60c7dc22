#pragma once
// Media: video clips and the video player, simulated.
//
// A player plays the clip of its own or, when its source is an address, the video found
// there:
//   - an address that VideoSources knows (the simulated network and file system);
//   - a file URL ("file:///..."): the file itself, whose frame count, frame rate and
//     picture size are read from it; a file that is not a video cannot be prepared;
//   - an address under the web video base URL (a setting): a video streamed from the web,
//     whose length is not known, so it reports no frame count and stays on frame 0.
// Preparing loads the video so that it can start at once; playing an unprepared video
// prepares it first. Until it is prepared a player reports no frames.
//
// Players step with the platform services at the start of each frame (ServiceStep::Video),
// after game time has advanced, while they are enabled on an active object:
//   1. a preparation asked for completes, raising prepareCompleted (or errorReceived when
//      the address names no video); a player with nothing to load waits for it;
//   2. a playing, prepared video moves on by the frame's duration, unless it was sought
//      since the last step: a seek shows the sought frame at the next step and playback
//      goes on from there.
// The frame shown at play time t seconds is floor(t × frame rate), so a frame that lasts
// longer than one video frame skips frame indices. At the end of a video that does not loop
// the player stops on its last frame, and playing it again starts it over; one that loops
// starts over by itself. Both raise loopPointReached.
#include "platform/engine/Asset.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"

#include <cstdint>
#include <string>

namespace retablo {

class VideoClip : public Asset {
public:
    // No frames, or a rate that is not positive, make a clip that never plays on. The clip's
    // length is its own; its pictures, when it has any, come from `picture`, a video file
    // named by its path in the streaming-assets folder, read only when a frame is drawn.
    VideoClip(std::string name, uint64_t frameCount, double frameRate, std::string picture = {})
        : Asset(std::move(name)), frameCount_(frameCount), frameRate_(frameRate > 0 ? frameRate : 0),
          picture_(std::move(picture)) {}
    uint64_t frameCount() const { return frameCount_; }
    double frameRate() const { return frameRate_; }
    double length() const { return frameRate_ > 0 ? static_cast<double>(frameCount_) / frameRate_ : 0; }
    // Empty for a clip with no pictures.
    const std::string& picture() const { return picture_; }

private:
    uint64_t frameCount_;
    double frameRate_;
    std::string picture_;
};

// The videos that addresses lead to, as the simulated network and file system hold them.
class VideoSources {
public:
    // Replaces what the address held before.
    static void Add(const std::string& url, uint64_t frameCount, double frameRate);
    static const VideoClip* Find(const std::string& url);
};

// The web video base URL: an "https://" address ending in "/", under which a static file
// server serves each demo video by its bare file name. A setting (RETABLO_WEB_VIDEO_URL);
// a value of another form is reported at error level once and the default used.
std::string WebVideoBaseUrl();

enum class VideoSource { VideoClip, Url };

class VideoPlayer : public Behaviour {
public:
    VideoSource source = VideoSource::VideoClip;
    Ref<VideoClip> clip;
    std::string url;
    bool isLooping = false;

    Event<VideoPlayer*> prepareCompleted;
    Event<VideoPlayer*> loopPointReached;
    Event<VideoPlayer*, std::string> errorReceived;

    VideoPlayer() = default;
    // A clone, made from the registered fields, starts stopped and unprepared.
    VideoPlayer(const VideoPlayer&) = delete;
    ~VideoPlayer() override;

    void Prepare();
    void Play();
    void Pause();
    // Back to frame 0, not playing and no longer prepared.
    void Stop();

    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }
    bool isPrepared() const { return prepared_; }
    int64_t frame() const { return frame_; }
    // Seeks; a frame outside the video is taken to its first or last frame.
    void SetFrame(int64_t frame);
    // 0 until prepared.
    uint64_t frameCount() const;
    double frameRate() const;
    // Seconds into the video.
    double time() const;
    // The picture size in pixels, once prepared; 0 when the source does not say.
    int width() const { return prepared_ ? width_ : 0; }
    int height() const { return prepared_ ? height_ : 0; }
    // The video file being played, once prepared from a file URL; empty otherwise.
    const std::string& filePath() const { return prepared_ ? filePath_ : kNoFile; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    // The clip that the player's source gives now, if it is known without loading.
    const VideoClip* Source() const;
    enum class Loading { Waiting, Loaded, Failed };
    // Loads what the source gives into the prepared state; on failure says why.
    Loading Load(std::string& why);
    void Step();
    void Unsubscribe();

    bool playing_ = false, paused_ = false, prepared_ = false, preparing_ = false;
    bool sought_ = false, ended_ = false;
    int64_t frame_ = 0;
    double playTime_ = 0;
    // What was prepared; another source takes a new preparation.
    uint64_t frameCount_ = 0;
    double frameRate_ = 0;
    int width_ = 0, height_ = 0;
    std::string filePath_;
    static inline const std::string kNoFile;
    Event<>::Id step_ = 0;
};

}  // namespace retablo
