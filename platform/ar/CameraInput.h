#pragma once
// The phone's camera frames as the image tracker sees them: the simulated world's picture
// (the default), or frames from outside: one picture, a folder of pictures in name order
// (30 a second), or a video file at its own rate. Frames from outside are timed from the
// game time at which they were chosen, so `frames` and `wait` agree; at the end of the
// input its last frame holds and one log line says so.
#include "platform/ar/Vision.h"

#include <optional>
#include <string>
#include <vector>

namespace retablo::CameraInput {

// What a `camera` command names, read when the scenario is checked: the pictures of a
// folder (or the one picture) in name order, or a video; false, with why, when it cannot
// be read.
struct Source {
    enum class Kind { Pictures, Video } kind = Kind::Pictures;
    std::string path;
    std::vector<std::string> pictures;
    std::vector<std::string> skipped;  // a folder's other files, said once when it starts
    double rate = 30;                  // frames a second
    long long frames = 0;
};
bool Open(const std::string& path, Source& out, std::string& why);

// From the current game time on.
void Use(Source source);
void UseSimulated();
bool simulated();
// The camera: set, or by default centred on the frame, 60 degrees vertically.
void SetIntrinsics(std::optional<vision::Intrinsics> intrinsics);

// The frame at the current game time and its camera; none while nothing can be shown (a
// first frame that could not be read). Problems with the input are said in the log once.
const vision::Image* Frame();
vision::Intrinsics Intrinsics();

// Where the simulated camera's frames come from: its longer side, in pixels.
inline constexpr int kSimulatedSide = 640;

}  // namespace retablo::CameraInput
