#pragma once
// Scenario runs over one data folder, as `retablo run --data` runs them, with the map store
// there open to the test between runs.
#include "spatial_map/MapMetaManager.h"
#include "tests/platform/ar/ArFixture.h"

#include <sstream>
#include <string>

namespace retablo::testing {

class MapRunTest : public ArTest {
protected:
    ScenarioResult Run(const std::string& text, const std::string& fileName = "map.scenario") {
        std::ostringstream out, err;
        int status;
        {
            ScenarioRunner runner({}, out, err);
            Application::SetPersistentDataPath(data);
            status = runner.RunText(text, fileName);
        }
        Timeline::CaptureLog();
        // The run's reset forgets the data folder; the test reads the store there too.
        Application::SetPersistentDataPath(data);
        SpatialMap_SparseSpatialMap::MapMetaManager::ResetRootForTests();
        return {status, out.str(), err.str()};
    }
};

}  // namespace retablo::testing
