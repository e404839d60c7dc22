// A store large enough to be read on several threads lists its descriptions, and reports
// the files it cannot read, in the order of a one-by-one walk of the folder.
#include "spatial_map/MapMetaManager.h"
#include "tests/spatial_map/MapStoreFixture.h"

#include <gmock/gmock.h>

namespace SpatialMap_SparseSpatialMap {
namespace {

TEST_F(MapStoreTest, AManyFileStoreKeepsTheListingsOrderForMapsAndFailures) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("seed", "Seed", 0)));
    // The remainder test picks 5, 102, 199, 296, 393, 490 and 587, which is where the 7 expected
    // failures below come from; a new count or divisor has to change that number too.
    for (int i = 0; i < 600; ++i) {
        const std::string id = "map" + std::to_string(i);
        if (i % 97 == 5)
            WriteFile(store + "/" + id + ".meta", "{\"Map\": ");  // damaged
        else {
            std::string text, why;
            ASSERT_TRUE(ToJson(Meta(id, "Room " + std::to_string(i), i % 3), text, why)) << why;
            WriteFile(store + "/" + id + ".meta", text);
        }
    }
    // directory_iterator promises no particular order, so the expected order is taken from the
    // folder itself, which must stay unchanged until LoadAll has run. Damaged files are told apart
    // by their exact content, not by their number.
    std::vector<std::string> ids, failures;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".meta")) continue;
        const std::string id = name.substr(0, name.size() - 5);
        if (ReadFile(entry.path().string()) == "{\"Map\": ")
            failures.push_back(entry.path().string());
        else
            ids.push_back(id);
    }
    ASSERT_EQ(failures.size(), 7u);

    const auto list = MapMetaManager::LoadAll();
    std::vector<std::string> listed;
    for (const auto& meta : list) listed.push_back(meta->Map.ID);
    EXPECT_EQ(listed, ids);
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), failures.size());
    // Errors are paired with paths by position, so the right messages in another order would fail.
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_TRUE(errors[i].find(failures[i]) != std::string::npos) << errors[i];
    // The seed has to be skipped: its ID from the fourth character on is "d", and stoi throws on
    // text without digits.
    for (const auto& meta : list)
        if (meta->Map.ID != "seed") {
            const int i = std::stoi(meta->Map.ID.substr(3));
            ASSERT_EQ(meta->Map.Name, "Room " + std::to_string(i));
            ASSERT_EQ(meta->Props->size(), static_cast<size_t>(i % 3));
        }
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
