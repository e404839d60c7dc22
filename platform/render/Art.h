#pragma once
// The app's art as the picture draws it: pictures (sprites, icons, target pictures) and the
// interface's font, read from the streaming-assets folder when first drawn and kept until
// the engine resets.
//
// A file that is missing, damaged or hostile (a path leaving the folder, a size past the
// bounds below, a PNG that would decode to more than they allow) is reported once, as one
// warning naming the file and why, and is then drawn as absent: the caller draws its
// stand-in and the scene goes on.
#include "platform/render/Draw2D.h"

#include <string>
#include <string_view>

namespace retablo {

// Art pictures are small: a side of at most this, and a file of at most this many bytes.
inline constexpr int kArtMaxSide = 4096;
inline constexpr size_t kArtMaxFileBytes = 16u << 20;

// The picture at that path under the streaming-assets folder (".png" added), or none.
const RgbaImage* ArtPicture(std::string_view path);

// Reads a file of the streaming-assets folder named by a path relative to it, refusing a
// path that could leave it, a link, or a file past maxBytes. False, with why, on failure.
bool ReadArtFile(std::string_view path, size_t maxBytes, std::string& bytes, std::string& why);

// Reads a file at most maxBytes long, never through a link in its own place, never waiting
// on a pipe. False, with why, on failure.
bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& why);

// Reports why the file cannot be used, once a run for each path.
void WarnArtOnce(const std::string& path, const std::string& why);

}  // namespace retablo
