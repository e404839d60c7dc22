// Sparse maps: a hit test on a map of a million points against a linear scan of the same
// points, one frame of building from the room, and hosting a map of 100,000 points against
// writing the same bytes raw.
#include "platform/ar/CloudMaps.h"
#include "platform/ar/PointCloudIndex.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/ar/World.h"
#include "platform/engine/Engine.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace {

using namespace retablo;

// A million points through a 20 m by 4 m by 20 m space, as a large scanned floor would give.
const std::vector<glm::vec3>& MillionPoints() {
    static const std::vector<glm::vec3> points = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(-10, 10), y(0, 4), z(-10, 10);
        std::vector<glm::vec3> p(1'000'000);
        for (auto& v : p) v = {x(random), y(random), z(random)};
        return p;
    }();
    return points;
}

// Rays from the phone's height in many directions, so that no query is answered from cache.
std::vector<glm::vec3> Directions() {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> yaw(0, 6.2831853f), pitch(-0.6f, 0.6f);
    std::vector<glm::vec3> d(256);
    for (auto& v : d) {
        const float a = yaw(random), b = pitch(random);
        v = {std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b)};
    }
    return d;
}

void BM_HitTestIndexed(benchmark::State& state) {
    const auto& points = MillionPoints();
    const PointCloudIndex index(points);
    const auto directions = Directions();
    std::vector<uint32_t> hits;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        index.Cone({0, 1.5f, 0}, directions[i++ % directions.size()], 1.f, hits);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HitTestIndexed);

void BM_HitTestLinearScan(benchmark::State& state) {
    const auto& points = MillionPoints();
    const auto directions = Directions();
    std::vector<uint32_t> hits;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        LinearCone(points, {0, 1.5f, 0}, directions[i++ % directions.size()], 1.f, hits);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HitTestLinearScan);

// One frame of a session building in the room while the phone turns 5 degrees a frame.
void BM_BuildOneFrameInTheRoom(benchmark::State& state) {
    Engine::Reset();
    GameObject& s = GameObject::Create("ARSession");
    ARSession& session = s.AddComponent<ARSession>();
    GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
    SparseMapWorker& worker = GameObject::Create("SparseWorker", &s).AddComponent<SparseMapWorker>();
    SparseMapController& builder = GameObject::Create("Builder").AddComponent<SparseMapController>();
    builder.SetMapWorker(&worker);
    session.Step();
    int frame = 0;
    for (auto _ : state) {
        World::Current().SetDevicePose({0, 1.5f, 0}, 5.f * static_cast<float>(frame++ % 72), 20, 0);
        session.Step();
    }
    state.counters["mapPoints"] = static_cast<double>(builder.PointCloud().size());
    Engine::Reset();
}
BENCHMARK(BM_BuildOneFrameInTheRoom);

struct Folder {
    std::string path;
    Folder() {
        path = (std::filesystem::temp_directory_path() / "retablo-bench-cloud-XXXXXX").string();
        if (!mkdtemp(path.data())) std::abort();
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

HostedMap HundredThousand() {
    HostedMap map{{"3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b", "Bench"}, {}, ""};
    map.points.assign(MillionPoints().begin(), MillionPoints().begin() + 100'000);
    return map;
}

void BM_HostMapOf100kPoints(benchmark::State& state) {
    Folder folder;
    const HostedMap map = HundredThousand();
    std::string why;
    for (auto _ : state)
        if (!CloudMapService::Write(folder.path, map, why)) state.SkipWithError(why.c_str());
}
BENCHMARK(BM_HostMapOf100kPoints)->Unit(benchmark::kMillisecond);

// The same bytes straight into one file: open, write, sync, close.
void BM_RawWriteOf100kPoints(benchmark::State& state) {
    Folder folder;
    const HostedMap map = HundredThousand();
    const std::string bytes(reinterpret_cast<const char*>(map.points.data()), map.points.size() * 12);
    const std::string path = folder.path + "/raw";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
            state.SkipWithError("raw write failed");
        ::close(fd);
    }
}
BENCHMARK(BM_RawWriteOf100kPoints)->Unit(benchmark::kMillisecond);

}  // namespace
