#pragma once
// Pictures of a run, asked for on the command line: `--shots DIR` writes the screen at every
// failed expect (NAME-LINE.png) and at the end (NAME-end.png); `--video FILE` writes the
// run as an H.264 video at a fixed rate of game time, each frame the screen as it stood then.
#include <iosfwd>
#include <memory>
#include <string>

namespace retablo {

class VideoCodecs;
class VideoEncoder;

struct PictureOptions {
    std::string shots;  // folder; empty for none
    std::string video;  // file; empty for none
    int videoFps = 30;
};

// The bounds of --video-fps.
inline constexpr int kMinVideoFps = 1, kMaxVideoFps = 240;

class RunPictures {
public:
    // name: the scenario file's name ("-" for standard input).
    RunPictures(PictureOptions options, const std::string& name, std::ostream& err);
    ~RunPictures();

    // Before any frame: the folders can be written and the video opened; false, having said
    // why, when not.
    bool Start();
    // Before a frame of dt seconds runs: the video frames that fall before it show the
    // screen as it stands now.
    void BeforeFrame(double dt);
    void FailedExpect(int line);
    // At the end of the run: the end picture, the video closed and put in place. The run's
    // status, or 2 when it held but a picture asked for could not be written.
    int Finish(int status);

private:
    bool WriteShot(const std::string& suffix);
    void VideoFrames(long long count);
    bool OpenVideo();
    void DropVideo(const std::string& why);
    PictureOptions options_;
    std::string stem_;
    std::ostream& err_;
    VideoCodecs* codecs_ = nullptr;  // when a video is asked for
    std::unique_ptr<VideoEncoder> encoder_;
    int width_ = 0, height_ = 0;     // the video's picture size
    std::string videoTemp_;
    long long videoFrames_ = 0;  // written so far; frame k shows game time k / fps
    bool failed_ = false;
};

}  // namespace retablo
