// Cloning what the app clones while it runs, from the scenes as they are built: the map
// tool's five prop kinds, its AR session template and its map controller template, and the
// ball game's ball. Each iteration clones one set; the clones are destroyed in batches, with
// the frame that takes them away, outside the timing.
#include "demos/SpatialMap_Dense_BallGame/UIController.h"
#include "platform/engine/Engine.h"
#include "spatial_map/PropCollection.h"
#include "spatial_map/ViewManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
using namespace retablo;

constexpr int kBatch = 64;

void CloneEach(benchmark::State& state, const std::vector<const GameObject*>& originals) {
    std::vector<GameObject*> made;
    made.reserve(kBatch * originals.size());
    for (auto _ : state) {
        for (const GameObject* original : originals) {
            GameObject& clone = GameObject::Instantiate(*original);
            benchmark::DoNotOptimize(&clone);
            made.push_back(&clone);
        }
        if (made.size() >= kBatch * originals.size()) {
            state.PauseTiming();
            for (GameObject* g : made) GameObject::Destroy(g);
            made.clear();
            Engine::Instance().RunFrame(1.0 / 60);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(originals.size()));
}

void BM_ClonePropKinds(benchmark::State& state) {
    Engine::Reset();
    Engine::Instance().LoadSceneNow("SparseSpatialMap");
    std::vector<const GameObject*> kinds;
    for (const auto& t : SpatialMap_SparseSpatialMap::PropCollection::Instance->Templets) kinds.push_back(t.Object.get());
    CloneEach(state, kinds);
}
BENCHMARK(BM_ClonePropKinds)->Unit(benchmark::kMicrosecond);

void BM_CloneMapToolTemplates(benchmark::State& state) {
    Engine::Reset();
    Engine::Instance().LoadSceneNow("SparseSpatialMap");
    const auto& manager = *SpatialMap_SparseSpatialMap::ViewManager::Instance;
    CloneEach(state, {manager.SessionTemplate.get(), &manager.MapControllerTemplate->gameObject()});
}
BENCHMARK(BM_CloneMapToolTemplates)->Unit(benchmark::kMicrosecond);

void BM_CloneBall(benchmark::State& state) {
    Engine::Reset();
    Engine::Instance().LoadSceneNow("SpatialMap_Dense_BallGame");
    auto* ui = GameObject::Find("UIController")->GetComponent<SpatialMap_Dense_BallGame::UIController>();
    CloneEach(state, {ui->Ball.get()});
}
BENCHMARK(BM_CloneBall)->Unit(benchmark::kMicrosecond);

}  // namespace
