#pragma once
// A clean engine per test with a streaming-assets folder and a persistent data folder of
// its own, and small file helpers.
#include "platform/ar/FileLoader.h"
#include "platform/engine/Application.h"
#include "platform/storage/Files.h"
#include "tests/Fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

namespace retablo::testing {

namespace fs = std::filesystem;

// The demo video that ships with the app.
inline const std::string kDemoVideo = std::string(RETABLO_SOURCE_DIR) + "/assets/Videos/demo.mp4";

class AssetFoldersTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "retablo-assets-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        assets = root + "/assets";
        data = root + "/data";
        fs::create_directories(assets);
        fs::create_directories(data);
        UseFolders();
    }
    void TearDown() override {
        storage::SetFaultHookForTests(nullptr);
        EngineTest::TearDown();
        fs::remove_all(root);
    }
    // Again after an Engine::Reset, which forgets them.
    void UseFolders() {
        Application::SetStreamingAssetsPath(assets);
        Application::SetPersistentDataPath(data);
    }

public:
    static void WriteFile(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

protected:
    // Names in a folder, hidden ones included; none for a missing folder.
    static std::set<std::string> Entries(const std::string& folder) {
        std::set<std::string> out;
        std::error_code error;
        for (auto& e : fs::directory_iterator(folder, error)) out.insert(e.path().filename().string());
        return out;
    }

    // Loads a streaming asset through the loader, on a scratch behaviour.
    std::shared_ptr<const AssetFile> Load(const std::string& relative, int frames = 2) {
        struct Holder : Behaviour {};
        GameObject& g = GameObject::Create("Loader");
        Holder& h = g.AddComponent<Holder>();
        std::shared_ptr<const AssetFile> got;
        int calls = 0;
        h.StartRoutine(FileLoader::LoadStreamingAsset(relative, [&](std::shared_ptr<const AssetFile> f) {
            got = std::move(f);
            ++calls;
        }));
        Frames(frames);
        EXPECT_EQ(calls, 1);
        GameObject::Destroy(&g);
        Frames(1);
        return got;
    }

    std::string root, assets, data;
};

}  // namespace retablo::testing
