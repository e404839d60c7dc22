#pragma once
// Finding printed pictures in camera frames: the image tracker's eyes.
//
// The work is done by a module of its own (modules/vision, on OpenCV) that the program
// loads the first time something asks for it (platform/engine/Module.h), so a run that
// never looks at real frames never loads it. Everything here is plain data; nothing of the
// module's library shows. Bump kVersion with any change to the module's interface.
//
// Pixels run from the top down, row by row, tightly packed. A homography maps a target
// picture's pixels (x right, y down, origin at its top-left corner) to frame pixels.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace retablo::vision {

inline constexpr int kVersion = 1;

// An 8-bit picture of one (grey) or three (RGB) channels.
struct Image {
    int width = 0, height = 0;
    int channels = 1;
    std::vector<uint8_t> pixels;
};

// A pinhole camera, in pixels of its frames.
struct Intrinsics {
    double fx = 0, fy = 0, cx = 0, cy = 0;
};
// The camera of a frame of that size that sees 60 degrees vertically, centred.
Intrinsics DefaultIntrinsics(int width, int height);

using Point = std::array<double, 2>;

// What a frame shows of one target.
struct Sighting {
    bool found = false;
    bool followed = false;  // found by following it from the frame before, not by a search
    std::array<double, 9> homography{};  // row-major
    std::array<Point, 4> corners{};      // top-left, top-right, bottom-right, bottom-left
    int inliers = 0;
};

// A target's pose in the camera's frame (x right, y down, z forward): the picture's centre,
// and the rotation taking the picture's own axes (x along its width, y down its height, z
// into the picture) to the camera's. A picture held upright facing the camera has none.
struct Pose {
    std::array<double, 3> position{};
    std::array<double, 4> rotation{0, 0, 0, 1};  // x, y, z, w
};

// Finds and follows a set of target pictures, frame by frame.
class Tracker {
public:
    virtual ~Tracker() = default;
    // Learns a picture (grey or RGB); false, with why, when it has too little texture to be
    // found. Targets are numbered in the order they are added.
    virtual bool AddTarget(const Image& picture, std::string& why) = 0;
    virtual int targetCount() const = 0;
    // Looks at one frame (grey or RGB): targets found in the last frame are followed, and
    // searched for when that fails; the others are searched for, all of them in the first
    // frame (and the first after Forget or AddTarget), after it a few a frame in turn.
    // out gets one sighting a target, in target order.
    virtual void Process(const Image& frame, std::vector<Sighting>& out) = 0;
    // Forgets what was followed: the next frame searches for every target.
    virtual void Forget() = 0;
};

// What the module offers.
class Module {
public:
    virtual ~Module() = default;
    virtual std::unique_ptr<Tracker> MakeTracker() = 0;
    // Decodes a PNG or JPEG file's bytes to RGB; false, with why, for anything else or a
    // damaged file. Callers bound the picture's size from its header first (PictureSize).
    virtual bool Decode(std::span<const uint8_t> bytes, Image& out, std::string& why) = 0;
    // The pose of a picture of that printed size (metres) whose corners the frame shows
    // where corners says; false when no pose fits.
    virtual bool SolvePose(const std::array<Point, 4>& corners, double width, double height,
                           const Intrinsics& camera, Pose& out) = 0;
};

// The module, loaded on the first call; none, with why ("cannot load the module ..."), when
// it cannot be loaded.
Module* LoadModule(std::string& why);

// The size a PNG or JPEG file's header gives, read without decoding; false, with why, for
// anything else.
bool PictureSize(std::span<const uint8_t> bytes, int& width, int& height, std::string& why);

// The largest picture read, each way and in all; a larger one is refused from its header.
inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 40'000'000;

// Reads a PNG or JPEG file into RGB, bounded before decoding; false, with why.
bool ReadPicture(const std::string& path, Image& out, std::string& why);

// One channel from RGB (the weights of ITU-R BT.601), or a copy of a grey picture.
Image ToGrey(const Image& picture);

}  // namespace retablo::vision
