#pragma once
// The cloud map service, simulated by a folder: each hosted map is one file "ID.map", its ID
// a new UUID. The file holds the map's name, its points in its own coordinates and its
// preview picture as PNG:
//
//     RETABLO-MAP 1\n
//     {"ID":"…","Name":"…","Points":N,"PreviewBytes":M}\n
//     N points, x y z each as a little-endian 32-bit float
//     M bytes of PNG (none without a preview)
//
// A map is written durably (platform/storage), so a crash leaves either no map or the whole
// map, and what a crash left beside it is reclaimed by the next upload. Nothing read from the folder is trusted: an
// entry that is not a regular file, whose name is not a UUID or differs from its ID, that is
// larger than the service takes, or whose content does not add up, is refused with why.
//
// Uploads and downloads each take the service's delay in game time and complete on the
// main thread, at the first frame that reaches their end; the scenario's `cloud` commands
// inject failures into the next request.
#include "platform/ar/SparseMap.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

struct HostedMap {
    SparseMapInfo info;
    std::vector<glm::vec3> points;
    std::string preview;  // PNG bytes; empty without a preview
};

class CloudMapService {
public:
    // The service's folder; empty (the default) is "cloud" in the persistent data folder.
    static void SetFolder(std::string folder);
    static std::string folder();

    static void SetDelay(double seconds);
    static double delay();
    // The next upload is rejected with text as its error text.
    static void RejectNextUpload(std::string text);
    // The next upload request raises an error with text as its message.
    static void RaiseOnNextUpload(std::string text);
    // The next download fails with text as its error text.
    static void FailNextDownload(std::string text);

    using HostDone = std::function<void(const SparseMapInfo& info, bool ok, const std::string& error)>;
    // Uploads a map; done runs on the main thread when the upload ends. Throws
    // std::runtime_error when the request itself fails.
    static void Host(const std::string& name, const std::vector<glm::vec3>& points, const std::optional<SdkImage>& preview,
                     HostDone done);
    using DownloadDone =
        std::function<void(bool ok, const std::string& error, const SparseMapInfo& info, std::vector<glm::vec3> points)>;
    static void Download(const std::string& id, DownloadDone done);
    // Uploads and downloads not yet ended.
    static int pending();

    // The store itself.
    static bool Write(const std::string& folder, const HostedMap& map, std::string& why);
    static bool Read(const std::string& folder, const std::string& id, HostedMap& out, std::string& why);
    struct Entry {
        std::string path;
        bool ok = false;
        std::string why;
        SparseMapInfo info;
        uint64_t points = 0;
        bool preview = false;
    };
    // Every "*.map" entry of the folder, by file name, each read or refused on its own.
    // Changes nothing in the folder.
    static std::vector<Entry> List(const std::string& folder);

    static std::string NewId();
    static bool IsId(std::string_view id);
    // PNG bytes of an SDK image; empty (and why) when the image cannot be one.
    static std::string EncodePng(const SdkImage& image, std::string& why);

    static void Reset();
};

// `retablo cloud`: one line per hosted map, "ID<TAB>NAME<TAB>N points<TAB>preview" (or
// "no preview"), or with json one JSON object a line; each refused entry goes to err as
// "PATH: why". Returns 1 when any entry was refused, else 0.
int RunCloudCommand(const std::string& folder, bool json, std::ostream& out, std::ostream& err);

}  // namespace retablo
