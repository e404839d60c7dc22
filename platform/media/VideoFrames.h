#pragma once
// The pictures of video files, decoded on demand: only when a picture of the screen is
// taken or shown does a video surface need its frame.
//
// Decoders stay open for the few files used last, each at the frame it decoded last, so
// asking for the same frame again costs nothing and asking for a later one decodes forward
// from there; only a frame before it, or one far ahead, seeks. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace retablo {

class VideoPlayer;

struct VideoFrame {
    int width = 0, height = 0;  // the video's picture size
    int64_t index = -1;         // which frame of the video this is, from 0
    // Rows from the top down, 4 bytes a pixel (red, green, blue, alpha 255), tightly packed.
    std::vector<uint8_t> rgba;
};

namespace VideoFrames {

// Frame `index` of the video file at `path` (a file path, not a URL); an index past the
// last frame gives the last, one below 0 the first. Null, with why, when the file cannot
// be opened or decoded. The frame stays as it is until the next call into VideoFrames.
const VideoFrame* Frame(const std::string& path, int64_t index, std::string& why);
// The frame shown `seconds` into the video: floor(seconds x frame rate), as the player
// counts them.
const VideoFrame* FrameAt(const std::string& path, double seconds, std::string& why);
// The frame a prepared player shows now, when it plays a file ("file://" URL) or a clip
// with pictures (from the clip's file in the streaming-assets folder, at the frame the
// player's clock gives). Null with an empty why when the player has no picture to give
// (not prepared, a clip without pictures, a web video); null with why when the file
// cannot be opened or decoded.
const VideoFrame* Current(const VideoPlayer& player, std::string& why);
// Closes every decoder (the engine's reset does this too).
void Close();

}  // namespace VideoFrames
}  // namespace retablo
