#pragma once
// A persistent data folder of its own for each test, and the store pointed at it.
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "spatial_map/MapMetaManager.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

class MapStoreTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "retablo-maps-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        data = pattern;
        store = data + "/SparseSpatialMap";
        retablo::Application::SetPersistentDataPath(data);
        MapMetaManager::ResetRootForTests();
    }
    void TearDown() override {
        MapMetaManager::SetSaveStepHookForTests(nullptr);
        MapMetaManager::ResetRootForTests();
        retablo::Application::Reset();
        std::filesystem::remove_all(data);
    }

    static MapMeta Meta(const std::string& id, const std::string& name, int props) {
        MapMeta meta({id, name}, std::make_shared<MapMeta::PropList>());
        for (int i = 0; i < props; ++i)
            meta.Props->push_back({"Prop" + std::to_string(i), {0.1f * i, 1, 2}, {0, 0, 0, 1}, {1, 1, 1}});
        return meta;
    }
    static void WriteFile(const std::string& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The names directly in folder, sorted.
    static std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    static std::vector<std::string> Ids(const std::vector<std::shared_ptr<MapMeta>>& list) {
        std::vector<std::string> ids;
        for (const auto& meta : list) ids.push_back(meta->Map.ID);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const auto& line : log.lines())
            if (line.level == retablo::LogLevel::Error) errors.push_back(line.text);
        return errors;
    }

    retablo::ScopedLogCapture log;
    std::string data, store;
};

}  // namespace SpatialMap_SparseSpatialMap
