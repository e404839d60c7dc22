// Opening the map tool's main view over 1,000 saved maps (the store read and a cell made
// for each) against LoadAll of the same store alone.
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "spatial_map/MainViewController.h"
#include "spatial_map/MapGridController.h"
#include "spatial_map/MapMetaManager.h"
#include "spatial_map/ViewManager.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

namespace {

using namespace SpatialMap_SparseSpatialMap;

constexpr int kMaps = 1000;

struct Store {
    std::string data;
    Store() {
        data = (std::filesystem::temp_directory_path() / "retablo-bench-views-XXXXXX").string();
        if (!mkdtemp(data.data())) std::abort();
        retablo::Application::SetPersistentDataPath(data);
        MapMetaManager::ResetRootForTests();
        for (int i = 0; i < kMaps; ++i) {
            MapMeta meta({"5d0c7b1e-2a4f-4c9d-8e13-" + std::to_string(100000000000 + i), "Room " + std::to_string(i)},
                         std::make_shared<MapMeta::PropList>());
            meta.Props->push_back({"Cube", {0.1f, 0.2f, 0.3f}, {0, 0, 0, 1}, {1, 1, 1}});
            if (!MapMetaManager::Save(meta)) std::abort();
        }
    }
    ~Store() { std::filesystem::remove_all(data); }
};

Store& TheStore() {
    static Store store;
    return store;
}

void BM_LoadAll1000(benchmark::State& state) {
    TheStore();
    size_t maps = 0;
    for (auto _ : state) {
        auto list = MapMetaManager::LoadAll();
        maps = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    if (maps != kMaps) state.SkipWithError("not every description was read");
}
BENCHMARK(BM_LoadAll1000)->Unit(benchmark::kMillisecond);

// Showing the main view builds its cells; the frame after lays them out. Hiding it again
// (its cells destroyed at the end of that frame) is not timed.
void BM_OpenMainView1000(benchmark::State& state) {
    TheStore();
    retablo::Engine& engine = retablo::Engine::Instance();
    if (!engine.LoadSceneNow("SparseSpatialMap")) return state.SkipWithError("no scene");
    engine.RunFrame(1.0 / 60);
    engine.RunFrame(1.0 / 60);
    GameObject& view = ViewManager::Instance->MainView->gameObject();
    MapGridController& grid = *ViewManager::Instance->MainView->MapGrid;
    int cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.SetActive(false);
        engine.RunFrame(1.0 / 60);
        state.ResumeTiming();
        view.SetActive(true);
        engine.RunFrame(1.0 / 60);
        cells = grid.CellCount();
    }
    if (cells != kMaps) state.SkipWithError("not every map got a cell");
    state.counters["cells"] = cells;
}
BENCHMARK(BM_OpenMainView1000)->Unit(benchmark::kMillisecond);

// The cells alone, as the list makes them when it is shown: the cell template cloned under
// the list for each of 1,000 descriptions already read, and given its description. What
// opening the view adds to LoadAll, less the frame after.
void BM_MapCells1000(benchmark::State& state) {
    TheStore();
    retablo::Engine& engine = retablo::Engine::Instance();
    if (!engine.LoadSceneNow("SparseSpatialMap")) return state.SkipWithError("no scene");
    engine.RunFrame(1.0 / 60);
    MapGridController& grid = *ViewManager::Instance->MainView->MapGrid;
    const auto metas = MapMetaManager::LoadAll();
    std::vector<GameObject*> made;
    for (auto _ : state) {
        for (const auto& meta : metas) {
            GameObject& clone = GameObject::Instantiate(*grid.MapCellTemplate, &grid.gameObject());
            clone.SetActive(true);
            clone.GetComponent<MapCellController>()->SetData(meta);
            made.push_back(&clone);
        }
        state.PauseTiming();
        for (GameObject* g : made) GameObject::Destroy(g);
        made.clear();
        engine.RunFrame(1.0 / 60);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapCells1000)->Unit(benchmark::kMillisecond);

}  // namespace
