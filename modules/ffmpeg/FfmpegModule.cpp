// The module that holds every use of FFmpeg (libavformat, libavcodec, libswscale): the
// program loads it the first time a video is opened or written, so that runs without video
// never load FFmpeg's hundred-odd libraries.
#include "platform/engine/Module.h"
#include "platform/media/VideoCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <vector>

namespace retablo {
namespace {

// av_strerror writes a generic text even for a code it does not know, so its own result needs no
// check.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// avformat_close_input wants the address of a pointer so that it can null it; here it nulls only
// the by-value copy. It also closes the file, which freeing the context alone would not do.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using InputFile = std::unique_ptr<AVFormatContext, FormatCloser>;

// Picks the first stream that qualifies, so a file with several video streams is read through that
// one only.
int PictureStream(const AVFormatContext& f) {
    for (unsigned i = 0; i < f.nb_streams; ++i) {
        const AVStream* st = f.streams[i];
        // A still picture that comes with a sound file is no video.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

// Opens a video file and reads what it says of itself; null, and why, when it is not a
// video.
InputFile OpenVideo(const std::string& path, VideoFileInfo& out, int& stream, std::string& why) {
    AVFormatContext* opened = nullptr;
    // On failure avformat_open_input frees the context itself, so InputFile takes ownership only
    // after success.
    if (int r = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); r < 0) {
        why = AvError(r);
        return nullptr;
    }
    InputFile f(opened);
    // Text shown as a picture and single images open as streams of pictures; neither is a
    // video.
    const std::string_view format = f->iformat->name;
    // The suffix catches the demuxers for single pictures, such as png_pipe; the prefix covers
    // both image2 and image2pipe.
    if (format == "tty" || format.starts_with("image2") || format.ends_with("_pipe")) {
        why = "the file is a picture or text";
        return nullptr;
    }
    stream = PictureStream(*f);
    const AVStream* st = stream >= 0 ? f->streams[stream] : nullptr;
    // The slower second read is skipped when the header already gives the width, the frame count
    // and the rate.
    if (!st || st->codecpar->width <= 0 || st->nb_frames <= 0 || st->avg_frame_rate.num <= 0) {
        // Formats whose header does not say it all are read a little further.
        if (int r = avformat_find_stream_info(f.get(), nullptr); r < 0) {
            why = AvError(r);
            return nullptr;
        }
        // Reading on can reveal streams the header did not announce, so the choice is made again.
        stream = PictureStream(*f);
        st = stream >= 0 ? f->streams[stream] : nullptr;
    }
    if (!st) {
        why = "the file holds no pictures";
        return nullptr;
    }
    const AVRational rate = av_guess_frame_rate(f.get(), const_cast<AVStream*>(st), nullptr);
    out.rate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    out.width = st->codecpar->width;
    out.height = st->codecpar->height;
    if (st->nb_frames > 0) {
        out.frames = static_cast<uint64_t>(st->nb_frames);
    } else {
        // Without a frame count, the number is duration times rate, rounded to the nearest: 10.01
        // seconds at 30000/1001 frames a second give 300. The stream's own duration, in ticks of
        // its time base, goes before the container's, in units of AV_TIME_BASE.
        double seconds = 0;
        if (st->duration != AV_NOPTS_VALUE) seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
        else if (f->duration != AV_NOPTS_VALUE) seconds = static_cast<double>(f->duration) / AV_TIME_BASE;
        out.frames = seconds > 0 ? static_cast<uint64_t>(std::llround(seconds * out.rate)) : 0;
    }
    // Decoder divides by the rate and sizes its pictures by width and height, so none may be zero.
    // By now out is already filled in, so its values count only when a file is returned.
    if (out.rate <= 0 || out.width <= 0 || out.height <= 0 || out.frames == 0) {
        why = "the file says nothing of its frames";
        return nullptr;
    }
    return f;
}

// Owns one AVFrame. Copying is ruled out because two owners would free the same frame.
struct Frame {
    AVFrame* f = av_frame_alloc();
    Frame() = default;
    Frame(const Frame&) = delete;
    ~Frame() { av_frame_free(&f); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    Packet() = default;
    Packet(const Packet&) = delete;
    ~Packet() { av_packet_free(&p); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ScaleCloser {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Gives frames by index from a file that is read forward. It keeps the last decoded picture
// together with its index in shown_; Decode compares the wanted index with it to choose between
// converting that picture again, decoding onward through Next, and jumping with Seek. Open must
// have succeeded first.
class Decoder final : public VideoDecoder {
public:
    // Frames further ahead than this are reached by seeking rather than decoding forward.
    static constexpr int64_t kForwardLimit = 90;

    bool Open(const std::string& path, std::string& why) {
        file_ = OpenVideo(path, info_, stream_, why);
        if (!file_) return false;
        AVStream* st = file_->streams[stream_];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) {
            why = "no decoder for its pictures";
            return false;
        }
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0) {
            why = "cannot set up its decoder";
            return false;
        }
        // Has to be set before avcodec_open2, which reads it.
        codec_->thread_count = 1;
        if (int r = avcodec_open2(codec_.get(), codec, nullptr); r < 0) {
            why = AvError(r);
            return false;
        }
        timeBase_ = av_q2d(st->time_base);
        // Timestamps need not begin at zero: if the first picture is stamped 1024, subtracting
        // start_ still makes it index 0.
        start_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        return true;
    }

    const VideoFileInfo& info() const override { return info_; }

    // With shown_ at 100, index 100 converts the same picture again, 101 to 190 decode forward,
    // and 99 or 191 seek. A negative index means the first frame.
    bool Decode(int64_t index, uint8_t* rgba, std::string& why) override {
        if (index < 0) index = 0;
        if (shown_ < 0 || index < shown_ || index > shown_ + kForwardLimit) {
            if (!Seek(index, why)) return false;
        }
        // A seek lands on a keyframe, often well before the wanted picture, so the frames between
        // are decoded and passed over. Where timestamps skip the index, the next later picture is
        // taken.
        while (shown_ < index) {
            const int r = Next(why);
            if (r < 0) return false;
            if (r == 0) break;  // the file ends before the frame: its last one
        }
        // Still -1 means that nothing could be decoded since the seek, so there is not even a last
        // frame to show.
        if (shown_ < 0) {
            why = "the video holds no frame there";
            return false;
        }
        return Convert(rgba, why);
    }

private:
    // With a time base of 1/15360 and 30 frames a second, a timestamp 23040 ticks after start_ is
    // 1.5 seconds, so index 45. Rounding to the nearest absorbs timestamps slightly off the grid.
    int64_t IndexOf(const AVFrame& f) const {
        const int64_t pts = f.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return shown_ + 1;
        return std::llround(static_cast<double>(pts - start_) * timeBase_ * info_.rate);
    }

    // The reverse of IndexOf: index 45 at 30 frames a second becomes 23040 ticks of 1/15360.
    // Rounding down and seeking backward choose a keyframe at or before the wanted frame, from
    // which Decode can go forward.
    bool Seek(int64_t index, std::string& why) {
        const auto ts = start_ + static_cast<int64_t>(std::floor(static_cast<double>(index) / info_.rate / timeBase_));
        // Where the index points past what the file holds (one cut short), decoding goes
        // forward from the start instead.
        if (av_seek_frame(file_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0)
            if (int r = av_seek_frame(file_.get(), stream_, start_, AVSEEK_FLAG_BACKWARD); r < 0) {
                why = AvError(r);
                return false;
            }
        // The decoder still holds pictures from the old position and, once drained, takes no
        // packets until it is flushed. shown_ is reset as well, or Next would keep counting from
        // the old place.
        avcodec_flush_buffers(codec_.get());
        draining_ = false;
        shown_ = -1;
        return true;
    }

    // 1 with the next frame decoded into shown, 0 at the end of the file, -1 on failure.
    int Next(std::string& why) {
        // Asks the decoder first and feeds it only when it wants more, because a packet may yield
        // no picture yet or several.
        for (;;) {
            int r = avcodec_receive_frame(codec_.get(), next_.f);
            if (r == 0) {
                const int64_t index = IndexOf(*next_.f);
                // av_frame_move_ref expects an empty destination; without this the previous
                // picture's buffers would leak.
                av_frame_unref(shownFrame_.f);
                av_frame_move_ref(shownFrame_.f, next_.f);
                // Indices only move forward, even where timestamps repeat.
                shown_ = index > shown_ ? index : shown_ + 1;
                return 1;
            }
            if (r == AVERROR_EOF) return 0;
            if (r != AVERROR(EAGAIN)) {
                why = AvError(r);
                return -1;
            }
            if (draining_) return 0;
            r = av_read_frame(file_.get(), packet_.p);
            if (r < 0) {
                // A file cut short or damaged further on ends there: what was read still shows.
                draining_ = true;
                // The null packet starts draining: pictures held back for reordering come out in
                // the next rounds, until AVERROR_EOF.
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            // A damaged packet is passed over, as a player would: the frames after it still show.
            if (packet_.p->stream_index == stream_) avcodec_send_packet(codec_.get(), packet_.p);
            // Packets of other streams, such as sound, must be released too, since av_read_frame
            // hands over a reference with each.
            av_packet_unref(packet_.p);
        }
    }

    bool Convert(uint8_t* rgba, std::string& why) {
        const AVFrame& f = *shownFrame_.f;
        if (f.width != info_.width || f.height != info_.height) {
            why = "its picture size changes within the file";
            return false;
        }
        // sws_getCachedContext either returns the context it is given or frees it and makes
        // another. release() gives up ownership first, so that reset does not free it a second
        // time.
        scale_.reset(sws_getCachedContext(scale_.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                          info_.width, info_.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                          nullptr));
        if (!scale_) {
            why = "cannot convert its pictures";
            return false;
        }
        // RGBA lies in a single plane with no gap between rows: a picture 1920 wide takes 7680
        // bytes a row, and the caller's buffer must hold info_.height such rows.
        uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
        int strides[4] = {info_.width * 4, 0, 0, 0};
        sws_scale(scale_.get(), f.data, f.linesize, 0, f.height, planes, strides);
        return true;
    }

    InputFile file_;
    VideoFileInfo info_;
    int stream_ = -1;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<SwsContext, ScaleCloser> scale_;
    // Two frames, because avcodec_receive_frame clears its target even when it has no picture to
    // give. shownFrame_ thus keeps the last good picture at the end of the file.
    Frame next_, shownFrame_;
    Packet packet_;
    double timeBase_ = 0;
    int64_t start_ = 0;
    int64_t shown_ = -1;  // the index of shownFrame_, -1 for none
    bool draining_ = false;
};

// Writes RGB pictures as H.264 into an MP4 file. The order is Open, Add for each picture, then
// Finish; Add and Finish both go through Send, which moves the packets that are ready from the
// encoder to the file. Without Finish, the pictures still inside the encoder and the file's
// trailer are not written.
class Encoder final : public VideoEncoder {
public:
    // Covers an Open that failed midway and a missing Finish. avformat_free_context does not close
    // the file; after Finish, pb is already null.
    ~Encoder() override {
        if (out_) {
            if (out_->pb) avio_closep(&out_->pb);
            avformat_free_context(out_);
        }
    }

    bool Open(const std::string& path, int width, int height, int fps, std::string& why) {
        width_ = width;
        height_ = height;
        // YUV 4:2:0 stores colour at half size both ways, so odd sizes are rounded up: 641 by 481
        // becomes 642 by 482.
        const int w = width + (width & 1), h = height + (height & 1);
        if (int r = avformat_alloc_output_context2(&out_, nullptr, "mp4", path.c_str()); r < 0 || !out_) {
            why = AvError(r);
            return false;
        }
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) {
            why = "no H.264 encoder is installed";
            return false;
        }
        codec_.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *codec_;
        c.width = w;
        c.height = h;
        // One tick lasts one frame, so Add can use plain picture numbers as timestamps.
        c.time_base = AVRational{1, fps};
        c.framerate = AVRational{fps, 1};
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        // Two seconds between keyframes at most, 60 frames at 30 a second, which bounds how far a
        // player must decode after a seek.
        c.gop_size = fps * 2;
        c.thread_count = 1;
        av_opt_set(c.priv_data, "preset", "veryfast", 0);
        av_opt_set(c.priv_data, "crf", "23", 0);
        // MP4 keeps the codec's parameter sets once in its header. The flag must be set before the
        // encoder opens, so that they are there to copy into codecpar below.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = avcodec_open2(&c, codec, nullptr); r < 0) {
            why = AvError(r);
            return false;
        }
        stream_ = avformat_new_stream(out_, nullptr);
        if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, &c) < 0) {
            why = "cannot set up the video stream";
            return false;
        }
        // Only a wish: avformat_write_header may choose another time base, which is why Send
        // rescales each packet.
        stream_->time_base = c.time_base;
        if (int r = avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0) {
            why = AvError(r);
            return false;
        }
        if (int r = avformat_write_header(out_, nullptr); r < 0) {
            why = AvError(r);
            return false;
        }
        // av_frame_get_buffer works out its allocation from these three fields, so they come
        // first.
        AVFrame& f = *frame_.f;
        f.format = c.pix_fmt;
        f.width = w;
        f.height = h;
        if (int r = av_frame_get_buffer(&f, 0); r < 0) {
            why = AvError(r);
            return false;
        }
        // Both sides have the same size, so this converts colours and scales nothing.
        scale_.reset(sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr));
        if (!scale_) {
            why = "cannot convert pictures for the encoder";
            return false;
        }
        // Cleared once here: Add overwrites only the picture's own part, so the added column or
        // row stays black.
        if (w != width || h != height) padded_.assign(static_cast<size_t>(w) * h * 3, 0);
        return true;
    }

    bool Add(const uint8_t* rgb, int stride, std::string& why) override {
        const int w = codec_->width;
        if (!padded_.empty()) {
            // Row by row, because the row lengths differ: a picture 641 wide copies 1923 bytes
            // into rows of 1926.
            for (int y = 0; y < height_; ++y)
                std::memcpy(padded_.data() + static_cast<size_t>(y) * w * 3, rgb + static_cast<size_t>(y) * stride,
                            static_cast<size_t>(width_) * 3);
            rgb = padded_.data();
            stride = w * 3;
        }
        AVFrame& f = *frame_.f;
        // The encoder may still hold the previous picture for reordering; in that case the frame
        // gets a new buffer instead of being overwritten under it.
        if (int r = av_frame_make_writable(&f); r < 0) {
            why = AvError(r);
            return false;
        }
        const uint8_t* planes[4] = {rgb, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        sws_scale(scale_.get(), planes, strides, 0, codec_->height, f.data, f.linesize);
        f.pts = pts_++;
        return Send(&f, why);
    }

    bool Finish(std::string& why) override {
        if (!Send(nullptr, why)) return false;
        if (int r = av_write_trailer(out_); r < 0) {
            why = AvError(r);
            return false;
        }
        // Closing flushes the last buffered bytes, so a full disk may show only here.
        if (int r = avio_closep(&out_->pb); r < 0) {
            why = AvError(r);
            return false;
        }
        return true;
    }

private:
    // A null frame tells the encoder that no more come. Taking packets until it has none left also
    // makes room for the next frame. The first pictures may yield no packet at all, as the encoder
    // can hold them back.
    bool Send(const AVFrame* f, std::string& why) {
        if (int r = avcodec_send_frame(codec_.get(), f); r < 0) {
            why = AvError(r);
            return false;
        }
        for (;;) {
            int r = avcodec_receive_packet(codec_.get(), packet_.p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                why = AvError(r);
                return false;
            }
            // From frame numbers to the file's ticks: at 30 frames a second, timestamp 1 becomes
            // 512 in a time base of 1/15360.
            av_packet_rescale_ts(packet_.p, codec_->time_base, stream_->time_base);
            packet_.p->stream_index = stream_->index;
            // Takes over the packet's reference and leaves the packet blank, so no unref is needed
            // before the next round.
            r = av_interleaved_write_frame(out_, packet_.p);
            if (r < 0) {
                why = AvError(r);
                return false;
            }
        }
    }

    AVFormatContext* out_ = nullptr;
    AVStream* stream_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<SwsContext, ScaleCloser> scale_;
    Frame frame_;
    Packet packet_;
    std::vector<uint8_t> padded_;
    int width_ = 0, height_ = 0;
    int64_t pts_ = 0;
};

class FfmpegCodecs final : public VideoCodecs {
public:
    // Opens the file just for its description; it is closed again as soon as the result has been
    // compared with null.
    bool ReadInfo(const std::string& path, VideoFileInfo& out, std::string& why) override {
        int stream = -1;
        return OpenVideo(path, out, stream, why) != nullptr;
    }
    std::unique_ptr<VideoDecoder> OpenDecoder(const std::string& path, std::string& why) override {
        auto d = std::make_unique<Decoder>();
        if (!d->Open(path, why)) return nullptr;
        return d;
    }
    std::unique_ptr<VideoEncoder> OpenEncoder(const std::string& path, int width, int height, int fps,
                                              std::string& why) override {
        auto e = std::make_unique<Encoder>();
        if (!e->Open(path, width, height, fps, why)) return nullptr;
        return e;
    }
};

}  // namespace
}  // namespace retablo

// A caller built for another interface version gets null before anything is set up. The log level
// holds for the whole process and is set once; errors reach callers through their why strings
// instead. The returned object belongs to the module and must not be deleted.
extern "C" RETABLO_MODULE_EXPORT retablo::VideoCodecs* retablo_ffmpeg_module(int version) {
    if (version != retablo::kVideoCodecsVersion) return nullptr;
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    static retablo::FfmpegCodecs codecs;
    return &codecs;
}
