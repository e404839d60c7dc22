#include "spatial_map/MapsCommand.h"

#include "platform/engine/Timeline.h"
#include "spatial_map/MapMetaManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <ostream>
#include <system_error>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

int RunMapsCommand(const std::string& dataDir, bool json, std::ostream& out, std::ostream& err) {
    bool failed = false;
    // Paths and reasons may hold any bytes a file name can: escaped like names, so that
    // none of them can steer the terminal.
    auto report = [&](const std::string& path, const std::string& why) {
        err << retablo::EscapeLine(path) << ": " << retablo::EscapeLine(why) << '\n';
        failed = true;
    };
    auto list = [&] {
        struct stat st {};
        if (::stat(dataDir.c_str(), &st) != 0) {
            // A data folder that was never made holds no maps.
            if (errno != ENOENT) report(dataDir, std::generic_category().message(errno));
            return;
        }
        if (!S_ISDIR(st.st_mode)) return report(dataDir, std::generic_category().message(ENOTDIR));
        const std::string folder = dataDir + "/SparseSpatialMap";
        if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) return;
        for (const auto& meta : MapMetaManager::ReadFolder(folder, report)) {
            if (json) {
                std::string text, why;
                // A record read from a file always has a JSON form.
                ToJson(*meta, text, why);
                out << text << '\n';
            } else {
                const size_t count = meta->Props->size();
                // Tabs, line breaks and other control characters inside a name would break
                // the columns and lines, or steer the terminal.
                out << retablo::EscapeLine(meta->Map.ID) << '\t' << retablo::EscapeLine(meta->Map.Name) << '\t'
                    << count << (count == 1 ? " prop" : " props") << '\n';
            }
        }
    };
    list();
    out.flush();
    if (!out) {
        err << "retablo maps: cannot write the listing to standard output\n";
        return 2;
    }
    return failed ? 1 : 0;
}

}  // namespace SpatialMap_SparseSpatialMap
