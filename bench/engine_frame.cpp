// One frame of a large scene against a plain loop of virtual calls; the scene's memory per
// object; the built-in tour against real time.
#include "app/Scenario.h"
#include "bench/support/BaselineSteps.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timeline.h"
#include "platform/render/Png.h"
#include "platform/storage/Files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>

namespace {
std::atomic<size_t> allocated{0};
}

// Counts what the scene allocates, to report its bytes per object. Kept out of line: inlined
// into a caller, GCC pairs the free with the new it sees and warns of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
    allocated += n;
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace retablo;

constexpr int kObjects = 10000, kBehaviours = 1000;

// Two kinds, as the baseline has two overrides.
class Idle : public Behaviour {
protected:
    [[gnu::noinline]] void Update() override { benchmark::ClobberMemory(); }
};
class IdleToo : public Behaviour {
protected:
    [[gnu::noinline]] void Update() override { benchmark::ClobberMemory(); }
};

void AddIdle(GameObject& g, int behaviours) {
    if (behaviours % 2 == 0)
        g.AddComponent<Idle>();
    else
        g.AddComponent<IdleToo>();
}

// Ten roots of a thousand objects each, every tenth object with a behaviour.
size_t BuildScene() {
    Engine::Reset();
    Engine::Instance().LoadSceneNow("");
    size_t before = allocated;
    int made = 0, behaviours = 0;
    for (int r = 0; r < 10; ++r) {
        GameObject& root = GameObject::Create("Root" + std::to_string(r));
        if (made++ % (kObjects / kBehaviours) == 0) AddIdle(root, behaviours++);
        GameObject* parent = &root;
        for (int i = 1; i < kObjects / 10; ++i) {
            GameObject& g = GameObject::Create("Object" + std::to_string(i), parent);
            if (made++ % (kObjects / kBehaviours) == 0) AddIdle(g, behaviours++);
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

// The frame's step loop without the engine: the same flag checks around a real indirect call
// (the overrides are defined elsewhere, out of the compiler's sight).
void BM_VirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<bench::Step>> items;
    std::vector<bench::Step*> list;
    for (int i = 0; i < kBehaviours; ++i) list.push_back(items.emplace_back(bench::MakeStep(i)).get());
    for (auto _ : state)
        for (size_t i = 0, n = list.size(); i < n; ++i) {
            bench::Step* s = list[i];
            if (!s->live) continue;
            s->Update();
            if (s->skip & bench::Step::kSkipUpdate) bench::Refresh(*s);
        }
}
BENCHMARK(BM_VirtualCalls);

// As `retablo run` plays it, on the build's streaming assets, each run over a fresh data
// folder as the tour's own runs are (a folder kept from run to run lists one more saved
// map each time), which like the tour's own is not synced. The factors are game time over
// wall-clock time; realtime_factor is over this thread's processor time.
void BM_Tour(benchmark::State& state) {
    namespace fs = std::filesystem;
    double game = 0, seconds = 0;
    const PngEncodeTotals before = PngEncodesSoFar();
    for (auto _ : state) {
        state.PauseTiming();
        std::string data = (fs::temp_directory_path() / "retablo-bench-tour-XXXXXX").string();
        if (!mkdtemp(data.data())) std::abort();
        retablo::storage::SetSyncing(false);  // as the tour's own folders
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        std::ostringstream out, err;
        ScenarioRunner runner({}, out, err);
        Application::SetPersistentDataPath(data);
        Application::SetStreamingAssetsPath(RETABLO_BUILD_ASSETS);
        const int status = runner.RunText(kTourScenario, "tour.scenario");
        game = Time::time();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(data, ignored);
        retablo::storage::SetSyncing(true);
        state.ResumeTiming();
        if (status != 0) {
            state.SkipWithError(("the tour failed: " + err.str()).c_str());
            break;
        }
    }
    state.counters["game_seconds"] = game;
    state.counters["realtime_factor"] =
        benchmark::Counter(game * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The map tool's preview is encoded as PNG during the tour; the factor without that
    // encode, and the encode's own share, beside it.
    const PngEncodeTotals after = PngEncodesSoFar();
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double png = after.seconds - before.seconds;
    state.counters["png_encodes"] = static_cast<double>(after.count - before.count) / runs;
    state.counters["png_ms"] = png * 1000 / runs;
    state.counters["realtime_factor_wall"] = seconds > 0 ? game * runs / seconds : 0;
    state.counters["realtime_factor_without_png"] = seconds > png ? game * runs / (seconds - png) : 0;
}
BENCHMARK(BM_Tour)->Unit(benchmark::kMillisecond);

}  // namespace
