#pragma once
// A persistent data folder of its own for each test, and the store pointed at it.
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "spatial_map/MapMetaManager.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

class MapStoreTest : public ::testing::Test {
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
        unsetenv("RETABLO_MAX_DESCRIPTION_BYTES");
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

    // A store holding one good description, "a", beside everything in a store's place that is
    // not a readable description of its own map. Returns the error line each of those must
    // give; a folder named like a description is the last.
    std::vector<std::string> MakeHostileStore() {
        EXPECT_TRUE(MapMetaManager::Save(Meta("a", "Kitchen", 1)));
        const std::string good = ReadFile(store + "/a.meta");
        // Sparse: it takes no room, though reading it whole would take a terabyte.
        {
            std::ofstream(store + "/huge.meta", std::ios::binary) << good;
        }
        std::filesystem::resize_file(store + "/huge.meta", uintmax_t{1} << 40);
        std::filesystem::create_symlink(store + "/nowhere", store + "/dangling.meta");
        std::filesystem::create_symlink("loop.meta", store + "/loop.meta");
        WriteFile(data + "/outside.meta", good);
        std::filesystem::create_symlink(data + "/outside.meta", store + "/outside.meta");
        EXPECT_EQ(mkfifo((store + "/fifo.meta").c_str(), 0644), 0);
        WriteFile(store + "/other.meta", good);
        std::filesystem::create_directory(store + "/folder.meta");
        return {store + "/huge.meta: too large",
                store + "/dangling.meta: a symbolic link, not a file",
                store + "/loop.meta: a symbolic link, not a file",
                store + "/outside.meta: a symbolic link, not a file",
                store + "/fifo.meta: a named pipe, not a file",
                store + "/other.meta: Map.ID \"a\" does not match the file name",
                store + "/folder.meta: a folder, not a file"};
    }

    retablo::ScopedLogCapture log;
    std::string data, store;
};

}  // namespace SpatialMap_SparseSpatialMap
