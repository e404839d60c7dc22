#include "platform/media/Mp4Info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

namespace retablo {
namespace {

// A movie header larger than this is not a phone's short clip: the codec module reads it.
constexpr uint64_t kMaxMovieBytes = 4 << 20;
constexpr int kMaxDepth = 8;

struct File {
    int fd = -1;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
    bool Read(uint64_t at, void* out, size_t n) const {
        auto* p = static_cast<char*>(out);
        size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }
};

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint64_t Be64(const uint8_t* p) { return uint64_t{Be32(p)} << 32 | Be32(p + 4); }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A box's type and its payload, within a parent's payload.
struct Box {
    std::string_view type;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

// The boxes of a payload in order; false when one does not fit in it.
template <class Each>
bool Walk(const uint8_t* data, uint64_t size, Each each) {
    uint64_t at = 0;
    while (at < size) {
        if (size - at < 8) return false;
        const uint8_t* p = data + at;
        uint64_t length = Be32(p), header = 8;
        if (length == 1) {
            if (size - at < 16) return false;
            length = Be64(p + 8);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) return false;
        const Box box{std::string_view(reinterpret_cast<const char*>(p + 4), 4), p + header, length - header};
        if (!each(box)) return false;
        at += length;
    }
    return true;
}

// The one child of the given type, or nothing when there is none or more than one.
std::optional<Box> Child(const Box& parent, std::string_view type, uint64_t skip = 0) {
    std::optional<Box> found;
    bool twice = false;
    if (parent.size < skip) return std::nullopt;
    const bool whole = Walk(parent.data + skip, parent.size - skip, [&](const Box& b) {
        if (b.type == type) {
            twice = twice || found.has_value();
            found = b;
        }
        return true;
    });
    if (!whole || twice) return std::nullopt;
    return found;
}

std::optional<Box> Path(Box box, std::initializer_list<std::string_view> types) {
    for (std::string_view type : types) {
        std::optional<Box> next = Child(box, type);
        if (!next) return std::nullopt;
        box = *next;
    }
    return box;
}

// A box's version byte, with its payload at least `v0` bytes long in version 0 and `v1` in
// version 1; -1 when it is neither.
int Version(const Box& b, uint64_t v0, uint64_t v1) {
    if (b.size < 4) return -1;
    const int v = b.data[0];
    if ((v == 0 && b.size >= v0) || (v == 1 && b.size >= v1)) return v;
    return -1;
}

struct Track {
    bool video = false;
    uint32_t timescale = 0;
    uint64_t duration = 0;
    uint64_t frames = 0;
    uint32_t delta = 0;  // ticks a frame lasts
    int width = 0, height = 0;
    // The single edit, if any: where in the media it starts and how long it lasts in the
    // movie's ticks.
    bool edited = false;
    uint64_t editStart = 0, editLength = 0;
};

bool ReadEdit(const Box& trak, Track& t) {
    int edits = 0;
    Walk(trak.data, trak.size, [&](const Box& b) { return (edits += b.type == "edts"), true; });
    if (edits == 0) return true;
    std::optional<Box> edts = Child(trak, "edts");
    std::optional<Box> elst = Child(*edts, "elst");
    if (!elst) return false;
    const int v = Version(*elst, 8, 8);
    if (v < 0 || Be32(elst->data + 4) != 1) return false;
    const uint64_t entry = v == 1 ? 20 : 12;
    if (elst->size < 8 + entry) return false;
    const uint8_t* e = elst->data + 8;
    const uint64_t length = v == 1 ? Be64(e) : Be32(e);
    const int64_t start = v == 1 ? static_cast<int64_t>(Be64(e + 8)) : static_cast<int32_t>(Be32(e + 4));
    const uint32_t rate = Be32(e + (v == 1 ? 16 : 8));
    if (start < 0 || rate != 0x00010000) return false;
    t.edited = true;
    t.editStart = static_cast<uint64_t>(start);
    t.editLength = length;
    return true;
}

bool ReadTrack(const Box& trak, Track& t) {
    const std::optional<Box> hdlr = Path(trak, {"mdia", "hdlr"});
    if (!hdlr || hdlr->size < 12) return false;
    const std::string_view handler(reinterpret_cast<const char*>(hdlr->data + 8), 4);
    if (handler == "soun") return true;  // sound tracks are passed over
    if (handler != "vide") return false;
    t.video = true;
    const std::optional<Box> mdhd = Path(trak, {"mdia", "mdhd"});
    if (!mdhd) return false;
    const int v = Version(*mdhd, 20, 32);
    if (v < 0) return false;
    t.timescale = Be32(mdhd->data + (v == 1 ? 20 : 12));
    t.duration = v == 1 ? Be64(mdhd->data + 24) : Be32(mdhd->data + 16);
    const std::optional<Box> stbl = Path(trak, {"mdia", "minf", "stbl"});
    if (!stbl) return false;
    const std::optional<Box> stsd = Child(*stbl, "stsd"), stts = Child(*stbl, "stts"), stsz = Child(*stbl, "stsz");
    if (!stsd || !stts || !stsz) return false;
    // One sample description, a visual one: its size in pixels.
    if (stsd->size < 8 + 36 || Be32(stsd->data + 4) != 1) return false;
    const uint8_t* entry = stsd->data + 8;
    if (Be32(entry) < 36 || Be32(entry) > stsd->size - 8) return false;
    t.width = Be16(entry + 32);
    t.height = Be16(entry + 34);
    // Every frame lasts the same, the last one aside.
    if (stts->size < 8) return false;
    const uint32_t runs = Be32(stts->data + 4);
    if (runs < 1 || runs > 2 || stts->size < 8 + 8ull * runs) return false;
    const uint8_t* run = stts->data + 8;
    if (runs == 2 && Be32(run + 8) != 1) return false;
    t.delta = Be32(run + 4);
    const uint64_t counted = uint64_t{Be32(run)} + (runs == 2 ? 1 : 0);
    if (stsz->size < 12 || Be32(stsz->data + 8) != counted) return false;
    t.frames = counted;
    return ReadEdit(trak, t);
}

uint64_t Gcd(uint64_t a, uint64_t b) {
    while (b) a = std::exchange(b, a % b);
    return a;
}

}  // namespace

bool ReadMp4Info(const std::string& path, VideoFileInfo& out) {
    File file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<uint64_t>(st.st_size);
    // The top level: a file type first, then one movie header among the media data.
    uint64_t at = 0, movieAt = 0, movieSize = 0;
    bool first = true;
    while (at < size) {
        uint8_t head[16];
        if (size - at < 8 || !file.Read(at, head, 8)) return false;
        uint64_t length = Be32(head), header = 8;
        if (length == 1) {
            if (size - at < 16 || !file.Read(at + 8, head + 8, 8)) return false;
            length = Be64(head + 8);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) return false;
        const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
        if (first && (type != "ftyp" || length > 4096)) return false;
        first = false;
        if (type == "moov") {
            if (movieSize) return false;
            movieAt = at + header;
            movieSize = length - header;
            if (movieSize == 0 || movieSize > kMaxMovieBytes) return false;
        } else if (type == "moof") {
            return false;
        }
        at += length;
    }
    if (!movieSize) return false;
    std::vector<uint8_t> movie(movieSize);
    if (!file.Read(movieAt, movie.data(), movie.size())) return false;
    const Box moov{"moov", movie.data(), movie.size()};

    const std::optional<Box> mvhd = Child(moov, "mvhd");
    if (!mvhd) return false;
    const int v = Version(*mvhd, 20, 32);
    if (v < 0) return false;
    const uint32_t movieScale = Be32(mvhd->data + (v == 1 ? 20 : 12));
    std::optional<Track> video;
    bool plain = true;
    const bool whole = Walk(moov.data, moov.size, [&](const Box& b) {
        if (b.type == "mvex") plain = false;  // a fragmented file: its frames are elsewhere
        if (b.type != "trak") return true;
        Track t;
        if (!ReadTrack(b, t) || (t.video && video)) plain = false;
        else if (t.video) video = t;
        return plain;
    });
    if (!whole || !plain || !video) return false;
    const Track& t = *video;
    if (t.timescale == 0 || t.duration == 0 || t.delta == 0 || t.frames == 0 || t.width <= 0 || t.height <= 0)
        return false;
    // An edit that leaves frames out, or cannot be told to keep them all, is the codec
    // module's to read.
    if (t.edited) {
        if (movieScale == 0 || t.editStart >= t.duration) return false;
        __extension__ typedef unsigned __int128 Wide;  // two 64-bit products, compared whole
        const Wide shown = static_cast<Wide>(t.editLength + 1) * t.timescale;
        const Wide media = static_cast<Wide>(t.duration - t.editStart) * movieScale;
        if (shown < media) return false;
    }
    // The rate as the fraction timescale / delta, the same number whichever way it is reduced.
    const uint64_t g = Gcd(t.timescale, t.delta);
    out.rate = static_cast<double>(t.timescale / g) / static_cast<double>(t.delta / g);
    out.frames = t.frames;
    out.width = t.width;
    out.height = t.height;
    return true;
}

}  // namespace retablo
