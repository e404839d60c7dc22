#pragma once
// The store of map descriptions: one file "ID.meta" per map in the folder
// "SparseSpatialMap" of the persistent data folder. No operation lets an error escape:
// failures are logged at error level and reported through the result.
#include "platform/engine/Event.h"
#include "spatial_map/MapMeta.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

class MapMetaManager {
public:
    // One record per readable description, in the order the file system lists them.
    static std::vector<std::shared_ptr<MapMeta>> LoadAll();
    // True when the file was written. Either the old description or the new one is on disk
    // at every moment of the save, whole.
    static bool Save(const MapMeta& meta);
    // True when no description of the map is left: its file was deleted, or was already gone.
    static bool Delete(const MapMeta& meta);
    // Raised after each description Save wrote, with the record written: the map list, while
    // it is shown, shows a map whose upload ended after the list was built.
    static retablo::Event<const MapMeta&>& Saved();

    // Reads the descriptions in folder without creating or changing anything there, calling
    // failed(path, why) for each description file, or the folder, that cannot be read.
    using ReadFailure = std::function<void(const std::string& path, const std::string& why)>;
    static std::vector<std::shared_ptr<MapMeta>> ReadFolder(const std::string& folder, const ReadFailure& failed);

    // For tests only: root is computed again, from the persistent data folder, on next use.
    static void ResetRootForTests();
    // For tests only: the storage module's fault hook (storage::SetFaultHookForTests), called
    // before each step of a save ("open", "write", "sync", "rename", "sync folder"); a
    // non-zero result fails that step with that errno value.
    using SaveStepHook = std::function<int(std::string_view step)>;
    static void SetSaveStepHookForTests(SaveStepHook hook);

private:
    // The persistent data folder followed by "/SparseSpatialMap", fixed at first use.
    static const std::string& root();
    static const std::string& GetRootPath();
    static std::string GetPath(const std::string& id);
};

}  // namespace SpatialMap_SparseSpatialMap
