#include "app/RunPictures.h"

#include "platform/engine/Module.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/media/VideoCodecs.h"
#include "platform/render/Png.h"
#include "platform/render/ScreenShot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace retablo {
namespace fs = std::filesystem;

namespace {
// A frame boundary reached by summed frame durations counts as reached.
constexpr double kTimeEpsilon = 1e-9;

// Whether a file can be made in the folder: made under a unique name and removed again.
bool CanWriteIn(const fs::path& folder, std::string& why) {
    std::string probe = (folder / ".retablo-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

RunPictures::RunPictures(PictureOptions options, const std::string& name, std::ostream& err)
    : options_(std::move(options)), err_(err) {
    stem_ = name == "-" ? "stdin" : fs::path(name).stem().string();
    if (stem_.empty()) stem_ = "run";
}

RunPictures::~RunPictures() {
    encoder_.reset();
    if (!videoTemp_.empty()) ::unlink(videoTemp_.c_str());
}

bool RunPictures::Start() {
    std::string why;
    if (!options_.shots.empty()) {
        std::error_code ec;
        fs::create_directories(options_.shots, ec);
        if (ec || !fs::is_directory(options_.shots) || !CanWriteIn(options_.shots, why)) {
            err_ << "retablo run: --shots " << options_.shots << ": cannot write pictures there: "
                 << (ec ? ec.message() : why.empty() ? "not a folder" : why) << '\n';
            return false;
        }
    }
    if (options_.video.empty()) return true;
    const fs::path video = fs::absolute(options_.video);
    // Written aside under a unique hidden name, put in place when the run ends.
    std::string hidden = video.filename().string();
    hidden.insert(hidden.begin(), '.');
    hidden += ".XXXXXX";
    std::string temp = (video.parent_path() / hidden).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        err_ << "retablo run: --video " << options_.video << ": cannot write the video: " << std::strerror(errno) << '\n';
        return false;
    }
    // mkstemp makes the file for its owner alone; the video is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    videoTemp_ = temp;
    try {
        codecs_ = &LoadVideoCodecs();
    } catch (const ModuleError& e) {
        err_ << "retablo run: --video " << options_.video << ": cannot write the video: " << e.what() << '\n';
        return false;
    }
    return true;
}

bool RunPictures::OpenVideo() {
    if (encoder_) return true;
    if (!codecs_ || failed_) return false;
    // The screen's size when the first frame is written (a scenario's `screen` comes first);
    // a later change of size is scaled to it.
    width_ = Screen::width();
    height_ = Screen::height();
    std::string why;
    encoder_ = codecs_->OpenEncoder(videoTemp_, width_, height_, options_.videoFps, why);
    if (!encoder_) DropVideo(why);
    return encoder_ != nullptr;
}

void RunPictures::VideoFrames(long long count) {
    if (count <= 0 || !OpenVideo()) return;
    RenderTexture& frame = RenderTexture::GetTemporary(Screen::width(), Screen::height(), 24);
    RenderMainCamera(frame);
    RenderTexture* shown = &frame;
    if (frame.width() != width_ || frame.height() != height_) {
        shown = &RenderTexture::GetTemporary(width_, height_);
        ScaleTexture(frame, *shown);
    }
    std::string why;
    for (long long i = 0; i < count && encoder_; ++i) {
        if (!encoder_->Add(shown->GetRawTextureData().data(), shown->stride(), why)) DropVideo(why);
        else ++videoFrames_;
    }
    if (shown != &frame) RenderTexture::ReleaseTemporary(shown);
    RenderTexture::ReleaseTemporary(&frame);
}

void RunPictures::BeforeFrame(double dt) {
    if (!codecs_ || failed_) return;
    // Frames k with now <= k / fps < now + dt show the screen as it stands now.
    const double end = (Time::time() + dt) * options_.videoFps;
    const auto due = static_cast<long long>(std::ceil(end - kTimeEpsilon));
    VideoFrames(due - videoFrames_);
}

void RunPictures::DropVideo(const std::string& why) {
    err_ << "retablo run: --video " << options_.video << ": cannot write the video: " << why << '\n';
    encoder_.reset();
    failed_ = true;
}

bool RunPictures::WriteShot(const std::string& suffix) {
    if (options_.shots.empty()) return true;
    const std::string file = (fs::path(options_.shots) / (stem_ + "-" + suffix + ".png")).string();
    std::string why;
    try {
        if (SaveScreenShot(file, ScreenShot(PictureFormat::Png), why)) return true;
    } catch (const ModuleError& e) {  // no encoder
        why = e.what();
    }
    err_ << "retablo run: " << file << ": cannot write the picture: " << why << '\n';
    failed_ = true;
    return false;
}

void RunPictures::FailedExpect(int line) { WriteShot(std::to_string(line)); }

int RunPictures::Finish(int status) {
    WriteShot("end");
    if (codecs_ && !failed_) {
        // The screen as it stands at the end holds for the frame of the end's time.
        const auto due = static_cast<long long>(std::floor(Time::time() * options_.videoFps + kTimeEpsilon)) + 1;
        VideoFrames(due - videoFrames_);
        std::string why;
        if (encoder_ && !encoder_->Finish(why)) DropVideo(why);
        encoder_.reset();
        if (!failed_) {
            std::error_code ec;
            if (!SyncFile(videoTemp_)) {
                DropVideo(std::strerror(errno));
            } else {
                fs::rename(videoTemp_, options_.video, ec);
                if (ec) DropVideo(ec.message());
                else videoTemp_.clear();
            }
        }
    }
    return status == 0 && failed_ ? 2 : status;
}

}  // namespace retablo
