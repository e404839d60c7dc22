// One frame of a large scene against a plain loop of virtual calls; the scene's memory per
// object; the built-in tour against real time.
#include "app/Scenario.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timeline.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>

namespace {
std::atomic<size_t> allocated{0};
}

// Counts what the scene allocates, to report its bytes per object.
void* operator new(std::size_t n) {
    allocated += n;
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace retablo;

constexpr int kObjects = 10000, kBehaviours = 1000;

class Idle : public Behaviour {
protected:
    [[gnu::noinline]] void Update() override { benchmark::ClobberMemory(); }
};

// Ten roots of a thousand objects each, every tenth object with a behaviour.
size_t BuildScene() {
    Engine::Reset();
    Engine::Instance().LoadSceneNow("");
    size_t before = allocated;
    int made = 0;
    for (int r = 0; r < 10; ++r) {
        GameObject& root = GameObject::Create("Root" + std::to_string(r));
        if (made++ % (kObjects / kBehaviours) == 0) root.AddComponent<Idle>();
        GameObject* parent = &root;
        for (int i = 1; i < kObjects / 10; ++i) {
            GameObject& g = GameObject::Create("Object" + std::to_string(i), parent);
            if (made++ % (kObjects / kBehaviours) == 0) g.AddComponent<Idle>();
            if (i % 10 == 0) parent = &g;  // some depth, not one flat list
        }
    }
    return allocated - before;
}

void BM_SceneFrame(benchmark::State& state) {
    size_t bytes = BuildScene();
    Engine& e = Engine::Instance();
    e.RunFrame(1.0 / 60);  // every Start runs
    for (auto _ : state) e.RunFrame(1.0 / 60);
    state.counters["behaviours"] = static_cast<double>(e.behaviourCount());
    state.counters["bytes_per_object"] = static_cast<double>(bytes) / kObjects;
    Engine::Reset();
}
BENCHMARK(BM_SceneFrame);

struct Base {
    virtual ~Base() = default;
    virtual void Step() = 0;
};
// The baseline makes real calls, as the frame loop does: a step the compiler could inline
// would measure nothing.
struct Leaf : Base {
    [[gnu::noinline]] void Step() override { benchmark::ClobberMemory(); }
};

void BM_VirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<Base>> items;
    for (int i = 0; i < kBehaviours; ++i) items.push_back(std::make_unique<Leaf>());
    for (auto _ : state)
        for (auto& item : items) {
            item->Step();
            benchmark::ClobberMemory();
        }
}
BENCHMARK(BM_VirtualCalls);

void BM_Tour(benchmark::State& state) {
    double game = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        ScenarioRunner runner({}, out, err);
        if (runner.RunText(kTourScenario, "tour.scenario") != 0) state.SkipWithError("the tour failed");
        game = Time::time();
    }
    state.counters["game_seconds"] = game;
    state.counters["realtime_factor"] =
        benchmark::Counter(game * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tour)->Unit(benchmark::kMillisecond);

}  // namespace
