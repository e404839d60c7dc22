/*
 * Acts as a cloud map service inside the process: maps are files in a folder, and answers arrive
 * after a settable delay in game time. Host and Download pack their work into a function that
 * Schedule queues, and Step runs it once due; only then are files written or read, through Write
 * and Read. Read and List share ReadEntry, which checks a file against its own header. The folder,
 * the delay, the queue and the failures ordered for the next request live in one State, which
 * Reset replaces. RunCloudCommand prints what List finds.
 */
#include "platform/ar/CloudMaps.h"

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timeline.h"
#include "platform/render/Png.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/Uuid.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace retablo {
namespace {

// What the store writes, and `retablo cloud --json` prints, nlohmann-json writes.
using Json = nlohmann::json;

// A map file is this line, one line of JSON, the points at 12 bytes each, then the PNG preview if
// there is one. Write and ReadEntry both depend on that order.
constexpr std::string_view kMagic = "RETABLO-MAP 1\n";
constexpr std::string_view kExtension = ".map";
// Earlier versions wrote through the fixed temporary name ".ID.map.tmp".
constexpr std::string_view kLegacyTemp = ".map.tmp";
// The service takes no map file larger than this, and no header line longer.
constexpr uint64_t kMaxMapBytes = uint64_t{1} << 30;
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr int kMaxPreviewSide = 8192;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// A queued request; due is in game seconds and is fixed when the request is made.
struct Pending {
    double due;
    std::function<void()> run;
};

// reject, raise and failDownload each serve one request and are cleared when it takes them. A step
// of 0 means that Step is not subscribed yet.
struct State {
    std::string folder;
    double delay = 1;
    std::optional<std::string> reject, raise, failDownload;
    std::vector<Pending> pending;
    Event<>::Id step = 0;
};
State& S() {
    static State s;
    return s;
}

void Step() {
    // Requests end in the order they were made among those due; a completion may make new ones.
    const double now = Time::time() + 1e-9;
    // Due requests are moved out before any runs, because a completion may call Schedule and so
    // change pending during the loop. A request made that way waits for a later step, even with no
    // delay.
    std::vector<Pending> due;
    auto& pending = S().pending;
    for (auto it = pending.begin(); it != pending.end();) {
        // The added 1e-9 lets a request run on the frame meant for it when summed frame times fall
        // a hair short.
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : due) p.run();
}

void Schedule(std::function<void()> run) {
    State& s = S();
    // Subscribes on the first request only. Reset puts step back to 0, so the first request after
    // it subscribes again.
    if (!s.step) s.step = Engine::Instance().services.Add(ServiceStep::Cloud, &Step);
    s.pending.push_back({Time::time() + s.delay, std::move(run)});
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
constexpr uint32_t Swap(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// Gives x, y and z of each point as little-endian 32-bit floats, whatever the machine's own order:
// 1.0 is stored as the bytes 00 00 80 3f.
std::string PointBytes(const std::vector<glm::vec3>& points) {
    std::string bytes(points.size() * 12, '\0');
    // The block copy below relies on points lying in memory with no padding between them.
    static_assert(sizeof(glm::vec3) == 12);
    if constexpr (std::endian::native == std::endian::little) {
        // An empty vector may give a null pointer, which memcpy must not be passed even for zero
        // bytes.
        if (!points.empty()) std::memcpy(bytes.data(), points.data(), bytes.size());
    } else {
        for (size_t i = 0; i < points.size(); ++i)
            for (int a = 0; a < 3; ++a) {
                const uint32_t b = Swap(std::bit_cast<uint32_t>(points[i][a]));
                std::memcpy(&bytes[i * 12 + static_cast<size_t>(a) * 4], &b, 4);
            }
    }
    return bytes;
}

// What the header line says, plus dataOffset, the position of the first point's bytes just after
// that line.
struct Header {
    SparseMapInfo info;
    uint64_t points = 0;
    uint64_t previewBytes = 0;
    uint64_t dataOffset = 0;
};

// Reads and checks one entry, opened by name in the open folder dir (never following a link
// out of it). With full, reads the points and preview too.
bool ReadEntry(int dir, const std::string& id, bool full, Header& h, HostedMap* out, std::string& why) {
    // Checked before the ID becomes part of a file name; a valid ID has only hex digits and
    // dashes, so it cannot name another folder.
    if (!CloudMapService::IsId(id)) {
        why = "the file name is not a map ID";
        return false;
    }
    const std::string name = id + std::string(kExtension);
    storage::Failure failure;
    std::optional<storage::OpenFile> file = storage::OpenRegular(dir, name.c_str(), kMaxMapBytes, failure);
    if (!file) {
        why = failure.tooLarge ? "the file is larger than the service takes (1 GiB)"
              : failure.kind   ? "not a regular file"
                               : storage::ErrorText(failure.error);
        return false;
    }
    const int fd = file->fd.get();
    const uint64_t size = file->size;
    // Reads at most the 14 bytes of the first line and 64 KiB after it, or the whole file if that
    // is shorter.
    std::string head(static_cast<size_t>(std::min<uint64_t>(size, kMagic.size() + kMaxHeaderBytes)), '\0');
    if (!storage::ReadAt(fd, 0, head.size(), head.data())) {
        why = "cannot read the file";
        return false;
    }
    if (!head.starts_with(kMagic)) {
        why = "not a map file";
        return false;
    }
    // The search starts past the magic because that ends in a line break itself. Nothing is found
    // either when the break is missing or when the header runs over its limit.
    const size_t end = head.find('\n', kMagic.size());
    if (end == std::string::npos) {
        why = "the header is not one line";
        return false;
    }
    // The header's four fields; a key given twice counts as its last value, and one of the
    // wrong kind as missing.
    std::optional<std::string> idText, nameText;
    std::optional<uint64_t> pointCount, previewCount;
    std::string notJson;
    const bool parsed = json::ReadJson(
        std::string_view(head).substr(kMagic.size(), end - kMagic.size()),
        [&](json::Reader& r) {
            // A header that is valid JSON but no object is passed over here, and then fails below
            // for its missing ID.
            if (!r.At('{')) return r.SkipValue();
            return r.ReadObject([&](std::string_view key) {
                auto text = [&](std::optional<std::string>& v) {
                    // Cleared before the value is looked at, so a later value of the wrong kind
                    // also cancels an earlier good one: "Points" given as 5 and then as a text
                    // counts as missing.
                    v.reset();
                    if (!r.At('"')) return r.SkipValue();
                    std::string read;
                    if (!r.ReadText(read, [] { return std::string(); })) return false;
                    v = std::move(read);
                    return true;
                };
                auto count = [&](std::optional<uint64_t>& v) {
                    v.reset();
                    uint64_t read = 0;
                    bool whole = false;
                    if (!r.ReadUnsignedOrPass(read, whole)) return false;
                    if (whole) v = read;
                    return true;
                };
                if (key == "ID") return text(idText);
                if (key == "Name") return text(nameText);
                if (key == "Points") return count(pointCount);
                if (key == "PreviewBytes") return count(previewCount);
                return r.SkipValue();
            });
        },
        notJson);
    if (!parsed) {
        why = "the header is not JSON";
        return false;
    }
    auto text = [&](const char* key, const std::optional<std::string>& got, std::string& v) {
        if (!got) {
            why = std::string("the header's ") + key + " is not a text";
            return false;
        }
        v = *got;
        return true;
    };
    auto count = [&](const char* key, const std::optional<uint64_t>& got, uint64_t& v) {
        if (!got) {
            why = std::string("the header's ") + key + " is not a whole number";
            return false;
        }
        v = *got;
        return true;
    };
    // The checks stop at the first field that fails, so why names that one.
    if (!text("ID", idText, h.info.ID) || !text("Name", nameText, h.info.Name) ||
        !count("Points", pointCount, h.points) || !count("PreviewBytes", previewCount, h.previewBytes))
        return false;
    // Catches a map file that was copied or renamed to another ID.
    if (h.info.ID != id) {
        why = "the file's ID is " + EscapeLine(h.info.ID) + ", not its name";
        return false;
    }
    h.dataOffset = end + 1;
    // Both counts are bounded first so that the sum cannot overflow. The parts must then fill the
    // file exactly: with data at 94, 10 points and a preview of 500 bytes, the size has to be 94 +
    // 120 + 500 = 714.
    if (h.points > kMaxMapBytes / 12 || h.previewBytes > kMaxMapBytes ||
        h.dataOffset + h.points * 12 + h.previewBytes != size) {
        why = "the file's size does not match its header";
        return false;
    }
    const uint64_t previewAt = h.dataOffset + h.points * 12;
    // Zero preview bytes mean that the map has no preview. Otherwise only the signature is
    // compared; the picture is not decoded.
    if (h.previewBytes) {
        char signature[8];
        if (h.previewBytes < 8 || !storage::ReadAt(fd, previewAt, 8, signature) ||
            std::memcmp(signature, kPngSignature, 8) != 0) {
            why = "the preview is not a PNG picture";
            return false;
        }
    }
    // A listing stops here, and may pass a null out. It therefore does not notice a point that is
    // not finite, which a full read refuses.
    if (!full) return true;
    std::string bytes(static_cast<size_t>(h.points * 12), '\0');
    out->info = h.info;
    out->preview.assign(static_cast<size_t>(h.previewBytes), '\0');
    if (!storage::ReadAt(fd, h.dataOffset, bytes.size(), bytes.data()) ||
        !storage::ReadAt(fd, previewAt, out->preview.size(), out->preview.data())) {
        why = "cannot read the file";
        return false;
    }
    out->points.resize(static_cast<size_t>(h.points));
    for (size_t i = 0; i < out->points.size(); ++i)
        for (int a = 0; a < 3; ++a) {
            uint32_t b;
            // Copied byte by byte into an integer, since the text buffer need not be aligned for
            // one.
            std::memcpy(&b, &bytes[i * 12 + static_cast<size_t>(a) * 4], 4);
            if constexpr (std::endian::native != std::endian::little) b = Swap(b);
            const float f = std::bit_cast<float>(b);
            // Refuses NaN and infinity. By then out is partly filled, so callers must not use it
            // after a false result.
            if (!std::isfinite(f)) {
                why = "point " + std::to_string(i) + " is not a finite position";
                return false;
            }
            out->points[i][a] = f;
        }
    return true;
}

const bool kCloudMapsResets = RegisterReset(Service::Cloud, &CloudMapService::Reset);

}  // namespace

void CloudMapService::SetFolder(std::string folder) { S().folder = std::move(folder); }
std::string CloudMapService::folder() {
    // The default is worked out at each call. Queued requests also ask for the folder only when
    // they run, so a SetFolder made in between applies to them.
    return S().folder.empty() ? Application::persistentDataPath() + "/cloud" : S().folder;
}

// Affects requests made from now on; those already queued keep their due time.
void CloudMapService::SetDelay(double seconds) { S().delay = seconds; }
double CloudMapService::delay() { return S().delay; }
void CloudMapService::RejectNextUpload(std::string text) { S().reject = std::move(text); }
void CloudMapService::RaiseOnNextUpload(std::string text) { S().raise = std::move(text); }
void CloudMapService::FailNextDownload(std::string text) { S().failDownload = std::move(text); }
int CloudMapService::pending() { return static_cast<int>(S().pending.size()); }

// Fails in two ways: a raise or a preview that cannot be encoded throws at once with nothing
// queued, while a rejection or a failed write reaches done after the delay.
void CloudMapService::Host(const std::string& name, const std::vector<glm::vec3>& points,
                           const std::optional<SdkImage>& preview, HostDone done) {
    State& s = S();
    if (s.raise) {
        const std::string message = *s.raise;
        s.raise.reset();
        throw std::runtime_error(message);
    }
    // The points are copied, so the caller may change its own while the request waits. The ID
    // stays empty until the map is about to be stored.
    HostedMap map{{"", name}, points, {}};
    if (preview) {
        std::string why;
        map.preview = EncodePng(*preview, why);
        // EncodePng reports failure by returning no bytes. A throw here leaves a pending rejection
        // in place for the next upload, since that is taken further down.
        if (map.preview.empty()) throw std::runtime_error("the preview cannot be sent: " + why);
    }
    std::optional<std::string> reject = std::move(s.reject);
    // Moving from an optional leaves it holding a value, so without the reset each later upload
    // would be rejected too.
    s.reject.reset();
    Schedule([map = std::move(map), reject, done = std::move(done)]() mutable {
        if (reject) {
            done(map.info, false, *reject);
            return;
        }
        map.info.ID = NewId();
        std::string why;
        // On failure the new ID is withheld, since no stored map answers to it.
        if (!Write(folder(), map, why)) done({"", map.info.Name}, false, "the service could not store the map: " + why);
        else done(map.info, true, "");
    });
}

// Does not check the ID itself; a malformed or unknown one comes back through done as a failure,
// after the delay.
void CloudMapService::Download(const std::string& id, DownloadDone done) {
    State& s = S();
    std::optional<std::string> fail = std::move(s.failDownload);
    s.failDownload.reset();
    Schedule([id, fail, done = std::move(done)] {
        if (fail) {
            done(false, *fail, {}, {});
            return;
        }
        HostedMap map;
        std::string why;
        if (!Read(folder(), id, map, why)) done(false, why, {}, {});
        else done(true, "", map.info, std::move(map.points));
    });
}

// Checks the ID, builds the header, then opens the folder and writes the file. Failures come back
// as false with the reason in why, including a name that JSON cannot carry.
bool CloudMapService::Write(const std::string& folder, const HostedMap& map, std::string& why) {
    if (!IsId(map.info.ID)) {
        why = "\"" + EscapeLine(map.info.ID) + "\" is not a map ID";
        return false;
    }
    Json header = Json::object();
    header["ID"] = map.info.ID;
    header["Name"] = map.info.Name;
    header["Points"] = map.points.size();
    header["PreviewBytes"] = map.preview.size();
    std::string head;
    try {
        // Without indentation, dump writes one line and escapes line breaks inside the name, which
        // the one-line header needs. It throws on text that is not UTF-8.
        head = std::string(kMagic) + header.dump() + "\n";
    } catch (const Json::exception&) {
        why = "the map's name is not UTF-8 text";
        return false;
    }
    const std::string name = map.info.ID + std::string(kExtension);
    const std::string path = folder + "/" + name;
    std::error_code ec;
    // An error here does not stop the write by itself; it is reported only if the folder then
    // cannot be opened.
    std::filesystem::create_directories(folder, ec);
    storage::Failure failure;
    std::optional<storage::Fd> dir = storage::OpenFolder(folder, true, failure);
    if (!dir) {
        why = path + ": " + (ec ? ec.message() : failure.text());
        return false;
    }
    // What a host cut short left behind, unless its writer (in another run) is still at it.
    storage::ReclaimLeftovers(dir->get(), std::nullopt, kLegacyTemp);
    const std::string points = PointBytes(map.points);
    // The order and lengths must agree with the header's counts, or ReadEntry will refuse the file
    // for its size.
    const auto produce = [&](int fd, storage::Failure& f) {
        return storage::WriteBytes(fd, head.data(), head.size(), f) &&
               storage::WriteBytes(fd, points.data(), points.size(), f) &&
               storage::WriteBytes(fd, map.preview.data(), map.preview.size(), f);
    };
    if (!storage::WriteFile(dir->get(), name, produce, storage::Existing::Replace, failure)) {
        why = path + ": " + failure.text();
        return false;
    }
    return true;
}

bool CloudMapService::Read(const std::string& folder, const std::string& id, HostedMap& out, std::string& why) {
    // A folder that cannot be opened is answered like an unknown ID.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = "no map " + EscapeLine(id) + " on the cloud service";
        return false;
    }
    Header h;
    const bool ok = ReadEntry(dir, id, true, h, &out, why);
    ::close(dir);
    // The system's text for a missing file is put into the service's own words; other reasons pass
    // unchanged.
    if (!ok && why == std::generic_category().message(ENOENT)) why = "no map " + EscapeLine(id) + " on the cloud service";
    return ok;
}

// Returns files that fail their checks too, with ok false and the reason, so one bad file does not
// hide the rest.
std::vector<CloudMapService::Entry> CloudMapService::List(const std::string& folder) {
    std::vector<Entry> out;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // A folder that does not exist yet is an empty service, not an error. Other failures
        // appear as one entry bearing the folder's path.
        if (errno != ENOENT) out.push_back({folder, false, std::generic_category().message(errno), {}, 0, false});
        return out;
    }
    std::vector<std::string> names;
    std::optional<storage::Failure> failure;
    for (const storage::Entry& e : storage::List(dir, failure)) {
        const std::string_view n = e.name;
        if (n.size() > kExtension.size() && n.ends_with(kExtension) && !n.starts_with('.')) names.push_back(e.name);
    }
    // A failure while listing adds an entry of its own, and the names gathered are still read.
    if (failure) out.push_back({folder, false, failure->text(), {}, 0, false});
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        Entry entry;
        entry.path = folder + "/" + n;
        Header h;
        entry.ok = ReadEntry(dir, n.substr(0, n.size() - kExtension.size()), false, h, nullptr, entry.why);
        // After a failure these fields hold only what was read before the check that failed.
        entry.info = h.info;
        entry.points = h.points;
        entry.preview = h.previewBytes > 0;
        out.push_back(std::move(entry));
    }
    ::close(dir);
    return out;
}

std::string CloudMapService::NewId() { return storage::NewUuid(); }

// Accepts 36 characters in groups of 8, 4, 4, 4 and 12, with dashes at 8, 13, 18 and 23. Capital
// hex digits are refused, so one ID cannot be spelled two ways.
bool CloudMapService::IsId(std::string_view id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string CloudMapService::EncodePng(const SdkImage& image, std::string& why) {
    const int channels = image.format == SdkPixelFormat::RGB888 ? 3 : 4;
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxPreviewSide || image.height > kMaxPreviewSide) {
        why = "the picture's size is out of range";
        return {};
    }
    if (!image.buffer) {
        why = "the picture has no buffer";
        return {};
    }
    try {
        // The qualified name is needed because the member of the same name hides the free
        // function.
        const std::vector<uint8_t> png = retablo::EncodePng(*image.buffer, image.width, image.height, channels);
        return std::string(png.begin(), png.end());
    } catch (const std::runtime_error& e) {  // the picture module cannot be loaded
        why = e.what();
        return {};
    } catch (const std::invalid_argument& e) {
        why = e.what();
        return {};
    }
}

// Requests still queued are dropped without their done being called, and the folder, the delay and
// the ordered failures return to their defaults.
void CloudMapService::Reset() {
    // The engine's own reset has already dropped every frame-start subscription.
    S() = State{};
}

// Bad entries go to err and make the status 1, but the remaining maps are still printed. An absent
// folder prints nothing and gives 0.
int RunCloudCommand(const std::string& folder, bool asJson, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (const auto& e : CloudMapService::List(folder)) {
        if (!e.ok) {
            err << e.path << ": " << e.why << '\n';
            status = 1;
            continue;
        }
        if (asJson) {
            Json j = Json::object();
            j["ID"] = e.info.ID;
            j["Name"] = e.info.Name;
            j["Points"] = e.points;
            j["Preview"] = e.preview;
            // Bytes that are not UTF-8 are replaced rather than making dump throw, and the -1
            // keeps each map on one line.
            out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        } else {
            out << e.info.ID << '\t' << EscapeLine(e.info.Name) << '\t' << e.points
                << (e.points == 1 ? " point" : " points") << '\t' << (e.preview ? "preview" : "no preview") << '\n';
        }
    }
    return status;
}

}  // namespace retablo
