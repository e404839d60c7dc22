/*
 * Loads PNG pictures from the streaming-assets folder and keeps each outcome, failures included,
 * until the Art service is reset. A request goes from ArtPicture, which looks in the cache, to
 * LoadPicture, which reads the file within a byte limit, checks the size in its header, and then
 * decodes it to four bytes a pixel. The cache and the set of paths already warned about live in
 * one state, so a reset lets a failed file be tried and reported again.
 */
#include "platform/render/Art.h"

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"
#include "platform/render/Png.h"
#include "platform/storage/Files.h"


#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace retablo {
namespace {

struct ArtState {
    // An empty optional marks a picture that failed to load, so it is not read again at each draw.
    // Map nodes stay put as others are added, which keeps the pointers ArtPicture gave out valid
    // until the reset replaces the map.
    std::map<std::string, std::optional<RgbaImage>, std::less<>> pictures;
    std::set<std::string, std::less<>> warned;
};
ArtState& State() {
    static ArtState s;
    return s;
}
const bool kArtResets = RegisterReset(Service::Art, [] {
    State() = ArtState{};
    ForgetResampledArt();
});

// Plain names separated by "/": no empty piece, no "." or "..", nothing absolute.
bool InsideFolder(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // Runs while start equals the size too, so a trailing slash is caught: "a/" gives "a", then an
    // empty piece at 2, and is refused. "a/b" ends with start at 4, past its size of 3.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        start = end + 1;
    }
    // A NUL would cut the name short where ReadBoundedFile passes it on as a C string.
    return path.find('\0') == std::string_view::npos && path.find('\\') == std::string_view::npos;
}

// Width and height from a PNG's header, before anything is decoded.
bool PngSize(const std::string& bytes, long long& width, long long& height) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return false;
    auto be32 = [&](size_t at) {
        long long v = 0;
        // The cast keeps bytes of 128 and above from turning negative; 00 00 01 00 gives 256.
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    width = be32(16);
    height = be32(20);
    return true;
}

std::optional<RgbaImage> LoadPicture(const std::string& path) {
    std::string bytes, why;
    if (!ReadArtFile(path, kArtMaxFileBytes, bytes, why)) {
        WarnArtOnce(path, why);
        return std::nullopt;
    }
    long long w = 0, h = 0;
    if (!PngSize(bytes, w, h)) {
        WarnArtOnce(path, "not a PNG picture");
        return std::nullopt;
    }
    // Checked before decoding, so the pixels of one picture stay within 4096 x 4096 x 4 bytes, 64
    // MiB.
    if (w < 1 || h < 1 || w > kArtMaxSide || h > kArtMaxSide) {
        WarnArtOnce(path, Format("{0} x {1} pixels, beyond the {2} x {2} an art picture may have", w, h, kArtMaxSide));
        return std::nullopt;
    }
    if (!PictureCodecsAvailable(why)) {
        // Said once a program: every picture after the first would say the same.
        static bool said = false;
        if (!said) Debug::LogError(why + "; art pictures are not drawn");
        said = true;
        return std::nullopt;
    }
    PngImage png;
    if (!DecodePng(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), png, why)) {
        WarnArtOnce(path, why);
        return std::nullopt;
    }
    RgbaImage p{png.width, png.height, {}};
    const size_t n = static_cast<size_t>(png.width) * static_cast<size_t>(png.height);
    if (png.channels == 4) {
        p.rgba = std::move(png.pixels);
    } else {
        // Three channels are widened to four with full opacity: pixel 2 takes bytes 6 to 8 into 8
        // to 10, and byte 11 becomes 255.
        p.rgba.resize(n * 4);
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(&p.rgba[i * 4], &png.pixels[i * 3], 3);
            p.rgba[i * 4 + 3] = 255;
        }
    }
    return p;
}

}  // namespace

void WarnArtOnce(const std::string& path, const std::string& why) {
    if (State().warned.insert(path).second) Debug::LogWarning(Format("Cannot use {0}: {1}", path, why));
}

bool ReadArtFile(std::string_view path, size_t maxBytes, std::string& bytes, std::string& why) {
    if (!InsideFolder(path)) {
        why = "the path leaves the assets folder";
        return false;
    }
    return ReadBoundedFile(Application::streamingAssetsPath() + "/" + std::string(path), maxBytes, bytes, why);
}

bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& why) {
    const auto [folder, name] = storage::SplitPath(path);
    storage::Failure failure;
    std::optional<storage::Fd> dir = storage::OpenFolder(folder, true, failure);
    if (dir && storage::ReadFile(dir->get(), name.c_str(), maxBytes, bytes, failure)) return true;
    why = failure.tooLarge ? Format("larger than the {0} bytes allowed", maxBytes)
          : failure.error == ENOENT ? std::string("no such file")
                                    : failure.text();
    return false;
}

const RgbaImage* ArtPicture(std::string_view path) {
    auto& pictures = State().pictures;
    auto it = pictures.find(path);
    if (it == pictures.end()) {
        // The cache key has no extension, while warnings name the file with it.
        const std::string file = std::string(path) + ".png";
        it = pictures.emplace(std::string(path), LoadPicture(file)).first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace retablo
