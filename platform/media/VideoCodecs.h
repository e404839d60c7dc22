#pragma once
// What the program asks of FFmpeg, behind the interface of the module that holds every use
// of it (libretablo_ffmpeg.so, loaded on first use: see platform/engine/Module.h). Only
// this header is shared between the two; it must stay plain C++ so both sides agree on it
// (bump kVideoCodecsVersion with any change).
#include <cstdint>
#include <memory>
#include <string>

namespace retablo {

inline constexpr int kVideoCodecsVersion = 1;

struct VideoFileInfo {
    uint64_t frames = 0;
    double rate = 0;  // frames a second
    int width = 0, height = 0;
};

// Frames of one video file, decoded in order; seeks only when asked for a frame behind the
// last one decoded or far ahead of it.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    virtual const VideoFileInfo& info() const = 0;
    // Decodes frame `index` (within [0, info().frames)) into rgba: info().width x height
    // pixels, 4 bytes each, rows from the top down. A file that ends before the frame gives
    // its last. False, with why, when the file cannot be decoded.
    virtual bool Decode(int64_t index, uint8_t* rgba, std::string& why) = 0;
};

// An H.264 video in an MP4 file, written frame by frame at a fixed rate.
class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // One frame: RGB rows from the top down, `stride` bytes apart, at the size the encoder
    // was opened with (an odd size is padded to even with black).
    virtual bool Add(const uint8_t* rgb, int stride, std::string& why) = 0;
    // Drains the encoder and closes the file.
    virtual bool Finish(std::string& why) = 0;
};

class VideoCodecs {
public:
    // What a video file says of itself; false, and why, when it is not a video.
    virtual bool ReadInfo(const std::string& path, VideoFileInfo& out, std::string& why) = 0;
    virtual std::unique_ptr<VideoDecoder> OpenDecoder(const std::string& path, std::string& why) = 0;
    virtual std::unique_ptr<VideoEncoder> OpenEncoder(const std::string& path, int width, int height, int fps,
                                                      std::string& why) = 0;

protected:
    ~VideoCodecs() = default;
};

// The module, loaded on first call; throws ModuleError when it cannot be loaded.
VideoCodecs& LoadVideoCodecs();

}  // namespace retablo
