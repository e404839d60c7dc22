// One reset between runs: a run finds nothing of the one before it, and loading a scene
// again keeps nothing of the load before.
#include "app/BuildList.h"
#include "platform/engine/Application.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Input.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/render/Camera.h"
#include "spatial_map/MapMetaManager.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace retablo {
namespace {

using SpatialMap_SparseSpatialMap::MapMeta;
using SpatialMap_SparseSpatialMap::MapMetaManager;
namespace fs = std::filesystem;

constexpr const char* kMenuSprite = "KX_V2/Sprites/App/GUI/UI-3";

std::string TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "retablo-reset-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    return pattern;
}

// Leaves behind, in one run, something of every service that keeps state.
constexpr const char* kBusyRun = R"(screen 800 600
platform android 29
clock 2020-02-03 04:05
scene AllSamplesLauncher
call @MainScene.OpenScene NoSuchScene
wait 2.5
scene BodyGuide
touch began 10 10
axis Horizontal 1
frames 2
scene MapBuilding_Sparse
world empty
device 0.5 1 0.2 30 10 0
ar tracking Limited
ar device none
dt 0.05
frames 3
)";

TEST(Reset, ARunFindsNothingOfTheRunBeforeIt) {
    Mesh::Cube();  // the built-in shapes are made on first use and kept for the program
    const long assetsBefore = Asset::liveCount();
    const std::string first = TempFolder(), second = TempFolder();
    bool staleCompletionRan = false;
    std::ostringstream out, err;
    {
        ScenarioRunner runner({}, out, err);
        Application::SetPersistentDataPath(first);
        ASSERT_EQ(runner.RunText(kBusyRun, "busy.scenario"), 0) << err.str();
        ASSERT_THAT(out.str(), ::testing::HasSubstr("popup 10s: NoSuchScene"));
        MapMetaManager::LoadAll();  // fixes the store's folder inside the first data folder
        MainThread::Post([&] { staleCompletionRan = true; });
        ASSERT_NE(Resources::Load<Sprite>(kMenuSprite), nullptr);
        ASSERT_EQ(Screen::width(), 800);
    }
    {
        ScenarioRunner runner({}, out, err);
        Application::SetPersistentDataPath(second);
        EXPECT_EQ(Screen::width(), 1080);
        EXPECT_EQ(Screen::height(), 1920);
        EXPECT_EQ(Application::platform(), RuntimePlatform::Linux);
        EXPECT_EQ(Application::Now().year, DateTime{}.year);
        EXPECT_TRUE(Timeline::Seen().empty());
        EXPECT_EQ(Engine::Instance().activeScene(), nullptr);
        EXPECT_TRUE(Engine::Instance().keptScene().roots().empty());
        EXPECT_EQ(Engine::Instance().behaviourCount(), 0u);
        EXPECT_EQ(Time::frameCount(), 0);
        EXPECT_EQ(Input::touchCount(), 0);
        EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0);
        EXPECT_EQ(Camera::main(), nullptr);
        EXPECT_EQ(Resources::Load<Sprite>(kMenuSprite), nullptr);
        EXPECT_EQ(Asset::liveCount(), assetsBefore);

        ASSERT_EQ(runner.RunText("scene AllSamplesLauncher\nframes 1\n", "second.scenario"), 0) << err.str();
        EXPECT_FALSE(staleCompletionRan);
        MapMeta meta({"m1", "Map"}, std::make_shared<MapMeta::PropList>());
        ASSERT_TRUE(MapMetaManager::Save(meta));
        EXPECT_TRUE(fs::exists(second + "/SparseSpatialMap/m1.meta"));
        EXPECT_FALSE(fs::exists(first + "/SparseSpatialMap/m1.meta"));
    }
    fs::remove_all(first);
    fs::remove_all(second);
}

TEST(Reset, TheSameScenarioSaysTheSameAfterAnotherRan) {
    // The launcher marks its first chooser only at the app's first start, so a recorder
    // kept from the run before would show. The map-building read-out shows the AR services'
    // state (device, tracking, the map built from the world's points), and the picture the
    // screen, the camera's pose and what the world holds.
    const std::string folder = TempFolder(), picture = folder + "/probe.png";
    const std::string probe = "scene AllSamplesLauncher\nframes 2\ndump @SceneRecorder\nscene MapBuilding_Sparse\n"
                              "frames 40\ndump Status.Text.text\nshot " + picture + " 54 96\n";
    auto bytes = [&] {
        std::ifstream in(picture, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto alone = testing::RunScenario(probe);
    const std::string pictureAlone = bytes();
    ASSERT_EQ(testing::RunScenario(kBusyRun).status, 0);
    auto after = testing::RunScenario(probe);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(after.out, alone.out);
    EXPECT_FALSE(pictureAlone.empty());
    EXPECT_TRUE(bytes() == pictureAlone) << "the pictures differ";
    fs::remove_all(folder);
}

// Every service the engine declares is made fresh by the one reset in a program that has
// them all.
TEST(Reset, EveryDeclaredServiceHasItsReset) { EXPECT_THAT(MissingResets(), ::testing::IsEmpty()); }

// Every built scene of the app, loaded over and over, holds steady: what a load makes
// goes with the next load.
class SceneLoads : public testing::EngineTest, public ::testing::WithParamInterface<std::string> {};

// Read once the scenes have registered, when the cases are made.
std::vector<std::string> BuiltAppScenes() {
    std::vector<std::string> built;
    for (auto name : AppScenes())
        if (SceneManager::InBuildList(name)) built.emplace_back(name);
    return built;
}

TEST_P(SceneLoads, KeepNothingOfTheLoadBefore) {
    const std::string& name = GetParam();
    auto load = [&] {
        ASSERT_TRUE(Engine::Instance().LoadSceneNow(name));
        Frames(2);
    };
    struct Census {
        long assets;
        size_t behaviours, kept;
        bool operator==(const Census&) const = default;
    };
    auto census = [] {
        return Census{Asset::liveCount(), Engine::Instance().behaviourCount(),
                      Engine::Instance().keptScene().roots().size()};
    };
    load();
    load();  // the first loads may make what lasts (resources by path, kept objects)
    const Census steady = census();
    for (int i = 0; i < 5; ++i) load();
    const Census now = census();
    EXPECT_EQ(now.assets, steady.assets);
    EXPECT_EQ(now.behaviours, steady.behaviours);
    EXPECT_EQ(now.kept, steady.kept);
}

// Loads one after another with no frame between them, as a scenario of `scene` lines does:
// the heap in use holds steady too. (Under the address sanitizer the heap is its own and
// reads as empty.)
TEST_P(SceneLoads, BackToBackHoldTheHeapSteady) {
    const std::string& name = GetParam();
    auto load = [&](int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(Engine::Instance().LoadSceneNow(name));
            Timeline::Clear();  // the record of loads grows, as it should
        }
    };
    load(5);
    const size_t steady = mallinfo2().uordblks;
    load(50);
    const size_t now = mallinfo2().uordblks;
    EXPECT_LE(now, steady + 4096) << "heap grew by " << (now - steady) << " bytes over 50 loads";
}

INSTANTIATE_TEST_SUITE_P(AppScenes, SceneLoads, ::testing::ValuesIn(BuiltAppScenes()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace retablo
