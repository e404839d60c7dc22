#include "spatial_map/MapsCommand.h"

#include "platform/engine/Timeline.h"
#include "spatial_map/MapMetaManager.h"

#include <filesystem>
#include <ostream>

namespace SpatialMap_SparseSpatialMap {

int RunMapsCommand(const std::string& dataDir, bool json, std::ostream& out, std::ostream& err) {
    const std::string folder = dataDir + "/SparseSpatialMap";
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec) && !ec) return 0;

    bool failed = false;
    auto report = [&](const std::string& path, const std::string& why) {
        err << path << ": " << why << '\n';
        failed = true;
    };
    for (const auto& meta : MapMetaManager::ReadFolder(folder, report)) {
        if (json) {
            std::string text, why;
            // A record read from a file always has a JSON form.
            ToJson(*meta, text, why);
            out << text << '\n';
        } else {
            const size_t count = meta->Props->size();
            // Tabs and line breaks inside a name would break the columns and lines.
            out << retablo::EscapeLine(meta->Map.ID) << '\t' << retablo::EscapeLine(meta->Map.Name) << '\t'
                << count << (count == 1 ? " prop" : " props") << '\n';
        }
    }
    return failed ? 1 : 0;
}

}  // namespace SpatialMap_SparseSpatialMap
