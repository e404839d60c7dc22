/*
 * Supplies the camera picture for the current game time, either rendered from the simulated world
 * or read from pictures or a video. Open checks a path and fills a Source; Use puts that Source
 * into the one shared State and notes the start time. Frame then turns elapsed time into a frame
 * number and reads again only when that number changes. Intrinsics takes its default from the size
 * of the frame last held, so Frame has to run before it.
 */
#include "platform/ar/CameraInput.h"

#include "platform/ar/World.h"
#include "platform/ar/WorldPicture.h"
#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/media/VideoCodecs.h"
#include "platform/engine/Module.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace retablo::CameraInput {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEnded = "Camera input ended: {0}";
constexpr const char* kSkipped = "Camera input {0}: skipped {1}, not a PNG or JPEG picture";
constexpr const char* kBadFrame = "Camera input {0}: frame {1} cannot be used: {2}";

// An empty source means the simulated camera. Both kinds of input write into the same frame, so
// shown and simulatedAt tell whether its content is still current.
struct State {
    std::optional<Source> source;
    double start = 0;
    std::optional<vision::Intrinsics> intrinsics;
    vision::Image frame;
    long long shown = -1;  // the input's frame in `frame`; -1 for none yet
    long simulatedAt = -1;  // the app frame whose simulated picture `frame` holds
    bool ended = false;
    std::unique_ptr<VideoDecoder> decoder;
    std::vector<uint8_t> rgba;
};
State& S() {
    static State s;
    return s;
}
void ResetCamera() { S() = State{}; }
// The constant exists only so that the registration runs during static initialization.
const bool kCameraInputResets = RegisterReset(Service::CameraInput, &ResetCamera);

// Goes by the extension alone, in either case: "A.PNG" passes, and the content is not looked at.
bool IsPicture(const fs::path& p) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e == ".png" || e == ".jpg" || e == ".jpeg";
}

// The world as the phone's camera sees it, at the screen's proportions.
void RenderSimulated(vision::Image& out) {
    const double aspect = double(Screen::width()) / double(Screen::height());
    // The longer side is kSimulatedSide and the other follows the screen: 1080x1920 has aspect
    // 0.5625 and gives 360x640. The lower bound of 1 keeps an extreme aspect from rounding a side
    // to zero.
    const int w = aspect >= 1 ? kSimulatedSide : std::max(1, int(std::lround(kSimulatedSide * aspect)));
    const int h = aspect >= 1 ? std::max(1, int(std::lround(kSimulatedSide / aspect))) : kSimulatedSide;
    Texture2D& texture = Texture2D::Create(w, h, TextureFormat::RGB24);
    World& world = World::Current();
    WorldView view = world.DeviceView();
    // Taken from the rounded size rather than the screen, so the view matches the pixels actually
    // rendered.
    view.aspect = float(w) / float(h);
    RenderInput in;
    AddWorldToPicture(world, view, in);
    RenderScene(in, texture);
    const auto pixels = texture.GetRawTextureData();
    out.width = w;
    out.height = h;
    out.channels = 3;
    out.pixels.assign(pixels.begin(), pixels.end());
    // The texture is made anew for each picture, so it goes once its pixels have been copied out.
    Texture::Destroy(&texture);
}

// Opens the decoder on first use and keeps it for later frames. The shared frame is not touched
// until decoding has succeeded, so after a failure the earlier picture is still whole.
bool ReadVideoFrame(State& s, long long index, std::string& why) {
    if (!s.decoder) {
        try {
            s.decoder = LoadVideoCodecs().OpenDecoder(s.source->path, why);
        } catch (const ModuleError& e) {
            why = e.what();
            return false;
        }
        if (!s.decoder) return false;
    }
    const VideoFileInfo& info = s.decoder->info();
    s.rgba.resize(size_t(info.width) * size_t(info.height) * 4);
    if (!s.decoder->Decode(index, s.rgba.data(), why)) return false;
    s.frame.width = info.width;
    s.frame.height = info.height;
    s.frame.channels = 3;
    s.frame.pixels.resize(size_t(info.width) * size_t(info.height) * 3);
    // Drops the alpha byte: for pixel 2, bytes 8 to 10 go to 6 to 8 and byte 11 is left out.
    for (size_t i = 0, n = size_t(info.width) * size_t(info.height); i < n; ++i)
        for (int c = 0; c < 3; ++c) s.frame.pixels[i * 3 + size_t(c)] = s.rgba[i * 4 + size_t(c)];
    return true;
}

}  // namespace

bool Open(const std::string& path, Source& out, std::string& why) {
    out = Source{};
    out.path = path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(path, ec)) entries.push_back(e.path());
        if (ec) {
            why = "the folder cannot be read: " + ec.message();
            return false;
        }
        // Order is by path text, not by number: "img10.png" comes before "img2.png".
        std::sort(entries.begin(), entries.end());
        for (const auto& p : entries) {
            // A picture is a regular file; a link may lead out of the folder.
            if (IsPicture(p) && fs::is_regular_file(fs::symlink_status(p, ec))) out.pictures.push_back(p.string());
            else out.skipped.push_back(p.filename().string());
        }
        if (out.pictures.empty()) {
            why = "the folder holds no PNG or JPEG picture";
            return false;
        }
        out.frames = static_cast<long long>(out.pictures.size());
        return true;
    }
    if (!fs::is_regular_file(path, ec)) {
        why = fs::exists(path, ec) ? "not a file or a folder" : "no such file or folder";
        return false;
    }
    if (IsPicture(path)) {
        // The picture is decoded only to learn whether it can be read. Pictures of a folder are
        // not decoded here, so a bad one shows up later, in Frame.
        vision::Image probe;
        if (!vision::ReadPicture(path, probe, why)) return false;
        out.pictures.push_back(path);
        out.frames = 1;
        return true;
    }
    VideoFileInfo info;
    try {
        if (!LoadVideoCodecs().ReadInfo(path, info, why)) {
            why = "not a PNG or JPEG picture, a folder of them or a video (" + why + ")";
            return false;
        }
    } catch (const ModuleError& e) {
        why = e.what();
        return false;
    }
    // Written as a negation so that a rate that is not a number is refused too. With no frames,
    // Frame would clamp its index to -1.
    if (info.frames == 0 || !(info.rate > 0)) {
        why = "the video has no frames";
        return false;
    }
    out.kind = Source::Kind::Video;
    out.rate = info.rate;
    out.frames = static_cast<long long>(info.frames);
    return true;
}

void Use(Source source) {
    State& s = S();
    // The names are logged before the source is moved into the state.
    for (const auto& name : source.skipped) Debug::LogWarning(Format(kSkipped, source.path, name));
    s.source = std::move(source);
    s.start = Time::time();
    s.shown = -1;
    s.ended = false;
    // ReadVideoFrame opens a decoder only when there is none, so one kept here would go on
    // decoding the previous file.
    s.decoder.reset();
}

void UseSimulated() {
    State& s = S();
    s.source.reset();
    s.decoder.reset();
    s.shown = -1;
    // Forces a new render even within the same app frame, since frame may hold a picture from
    // outside.
    s.simulatedAt = -1;
}

bool simulated() { return !S().source; }

void SetIntrinsics(std::optional<vision::Intrinsics> intrinsics) { S().intrinsics = intrinsics; }

// The pointer leads to the shared frame, whose content later calls replace.
const vision::Image* Frame() {
    State& s = S();
    if (!s.source) {
        if (s.simulatedAt != Time::frameCount()) {
            RenderSimulated(s.frame);
            s.simulatedAt = Time::frameCount();
        }
        return &s.frame;
    }
    const Source& src = *s.source;
    // The frame shown at this time; a hair of slack so that 30 a second at dt 1/30 lands on
    // whole frames.
    long long index = static_cast<long long>(std::floor((Time::time() - s.start) * src.rate + 1e-6));
    // With 4 pictures at 30 a second, index 4 is reached after 4/30 of a second, and from then on
    // picture 3 holds.
    if (index >= src.frames) {
        index = src.frames - 1;
        if (!s.ended) {
            s.ended = true;
            Debug::Log(Format(kEnded, src.path));
        }
    }
    if (index != s.shown) {
        std::string why;
        bool ok;
        if (src.kind == Source::Kind::Video) {
            ok = ReadVideoFrame(s, index, why);
        } else {
            // Read into a separate image, so a failed read leaves the frame before in place.
            vision::Image next;
            ok = vision::ReadPicture(src.pictures[size_t(index)], next, why);
            if (ok && !s.frame.pixels.empty() && (next.width != s.frame.width || next.height != s.frame.height)) {
                ok = false;
                why = "it is " + std::to_string(next.width) + "x" + std::to_string(next.height) + " pixels, not " +
                      std::to_string(s.frame.width) + "x" + std::to_string(s.frame.height) + " as the frames before";
            }
            if (ok) s.frame = std::move(next);
        }
        if (!ok) {
            const std::string which = src.kind == Source::Kind::Video ? std::to_string(index) : src.pictures[size_t(index)];
            Debug::LogWarning(Format(kBadFrame, src.path, which, why));
            // The frame before holds; a bad first frame leaves nothing to show.
            if (s.shown < 0) s.frame = {};
        }
        // Set after a failure as well, so a bad frame is tried and logged once rather than at each
        // call.
        s.shown = index;
    }
    return s.frame.pixels.empty() ? nullptr : &s.frame;
}

vision::Intrinsics Intrinsics() {
    const State& s = S();
    if (s.intrinsics) return *s.intrinsics;
    return vision::DefaultIntrinsics(s.frame.width, s.frame.height);
}

}  // namespace retablo::CameraInput
