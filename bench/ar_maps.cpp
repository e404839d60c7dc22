// Sparse maps: a hit test on a map of a million points (the k-d tree) against a branch-free
// linear scan of the same points, one frame of building from the room, and hosting a map
// of 100,000 points against writing the same bytes raw.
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

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <unordered_set>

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

// The first N of the million points: the same space, sparser.
std::vector<glm::vec3> FirstPoints(benchmark::State& state) {
    return {MillionPoints().begin(), MillionPoints().begin() + state.range(0)};
}

void BM_HitTestIndexed(benchmark::State& state) {
    const auto points = FirstPoints(state);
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
BENCHMARK(BM_HitTestIndexed)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

// The baseline of the hit test: every point looked at with no branch on whether it is a
// hit (each index is written and kept only if it holds, the write position moving by the
// test's result), then the hits sorted nearest first, as the index returns them.
void BranchFreeCone(const std::vector<glm::vec3>& points, const glm::vec3& origin, const glm::vec3& direction,
                    float maxDegrees, std::vector<std::pair<float, uint32_t>>& scratch, std::vector<uint32_t>& out) {
    const float c = std::cos(maxDegrees * 0.017453292f), cos2 = c * c;
    scratch.resize(points.size() + 1);
    size_t n = 0;
    for (uint32_t i = 0; i < points.size(); ++i) {
        const glm::vec3 v = points[i] - origin;
        const float t = glm::dot(v, direction), d2 = glm::dot(v, v);
        scratch[n] = {d2, i};
        n += static_cast<size_t>((t > 0) & (t * t >= d2 * cos2));
    }
    std::sort(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
    out.resize(n);
    for (size_t k = 0; k < n; ++k) out[k] = scratch[k].second;
}

void BM_HitTestLinearScan(benchmark::State& state) {
    const auto points = FirstPoints(state);
    const auto directions = Directions();
    std::vector<uint32_t> hits;
    std::vector<std::pair<float, uint32_t>> scratch;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        BranchFreeCone(points, {0, 1.5f, 0}, directions[i++ % directions.size()], 1.f, scratch, hits);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HitTestLinearScan)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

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

// ---- Localizing and building, as the map grows: 10 k, 100 k and 1 M points ----

// N points through a 20 m by 4 m by 10 m space behind the phone's start (z from -12 to -2),
// which it never looks at while it looks ahead.
std::vector<glm::vec3> PointsBehind(size_t n) {
    std::mt19937 random(13);
    std::uniform_real_distribution<float> x(-10, 10), y(0, 4), z(-12, -2);
    std::vector<glm::vec3> p(n);
    for (auto& v : p) v = {x(random), y(random), z(random)};
    return p;
}

struct LocalizingSession {
    ARSession* session;
    SparseMapWorker* worker;
    SparseMapController* map;
    explicit LocalizingSession(std::vector<glm::vec3> points) {
        Engine::Reset();
        GameObject& s = GameObject::Create("ARSession");
        session = &s.AddComponent<ARSession>();
        GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
        worker = &GameObject::Create("SparseWorker", &s).AddComponent<SparseMapWorker>();
        map = &GameObject::Create("Map").AddComponent<SparseMapController>();
        map->SourceType = SparseMapController::DataSource::MapManager;
        map->MapManagerSource = {"5c4f6a0e-7d1b-4e2a-9f3c-8b6d0a1e2f3c", "Behind"};
        map->SetMapWorker(worker);
        SparseMapManager::Store(map->MapManagerSource, std::move(points));
        worker->Localizer()->StartLocalization();
        session->Step();  // the map loads from the cache
        session->Step();
    }
    ~LocalizingSession() { Engine::Reset(); }
};

// One frame of a localizing session with its one loaded map out of view: the worker looks
// for the map in every frame and finds none of its points in view.
void BM_LocalizeMapOutOfView(benchmark::State& state) {
    LocalizingSession s(PointsBehind(static_cast<size_t>(state.range(0))));
    if (!s.map->Loaded()) return state.SkipWithError("the map did not load");
    for (auto _ : state) s.session->Step();
    if (s.worker->LocalizedMap()) state.SkipWithError("the map was found");
    state.counters["points"] = static_cast<double>(s.map->PointCloud().size());
}
BENCHMARK(BM_LocalizeMapOutOfView)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The same look as the worker took before its maps had an index: every point through
// World::Visible, stopping at 10 seen.
void BM_LocalizeByLookingAtEveryPoint(benchmark::State& state) {
    const std::vector<glm::vec3> points = PointsBehind(static_cast<size_t>(state.range(0)));
    const World& world = World::Current();
    int seen = 0;
    for (auto _ : state) {
        const WorldView view = world.DeviceView();
        seen = 0;
        for (const glm::vec3& p : points)
            if (world.Visible(view, p) && ++seen >= 10) break;
        benchmark::DoNotOptimize(seen);
    }
    if (seen) state.SkipWithError("points were seen");
}
BENCHMARK(BM_LocalizeByLookingAtEveryPoint)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// A world of N feature points and no surfaces, through a 20 m by 4 m by 20 m space around
// the phone.
void PointsAround(size_t n) {
    World& w = World::Current();
    w.Clear();
    w.points.assign(MillionPoints().begin(), MillionPoints().begin() + static_cast<std::ptrdiff_t>(n));
}

// One frame of building with every point of the world already in the map (as after a long
// scan): against BM_PointsInViewBare, what joining the points in view adds to finding them.
// The ratio of the two should stay the same from 10 k points to 1 M.
void BM_BuildOneFrame(benchmark::State& state) {
    Engine::Reset();
    PointsAround(static_cast<size_t>(state.range(0)));
    GameObject& s = GameObject::Create("ARSession");
    ARSession& session = s.AddComponent<ARSession>();
    GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
    SparseMapWorker& worker = GameObject::Create("SparseWorker", &s).AddComponent<SparseMapWorker>();
    SparseMapController& builder = GameObject::Create("Builder").AddComponent<SparseMapController>();
    builder.SetMapWorker(&worker);
    session.Step();
    std::vector<uint32_t> all(World::Current().points.size());
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    builder.AddPoints(World::Current().points, all);
    int frame = 0;
    for (auto _ : state) {
        World::Current().SetDevicePose({0, 1.5f, 0}, 5.f * static_cast<float>(frame++ % 72), 20, 0);
        session.Step();
    }
    if (builder.PointCloud().size() != all.size()) state.SkipWithError("the map grew");
    state.counters["map_points"] = static_cast<double>(builder.PointCloud().size());
    Engine::Reset();
}
BENCHMARK(BM_BuildOneFrame)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// How building joined points before it remembered where each joined from: every point in
// view through the map's hash set, every frame. For comparison with BM_BuildOneFrame.
void BM_BuildOneFrameHashingEveryPoint(benchmark::State& state) {
    Engine::Reset();
    PointsAround(static_cast<size_t>(state.range(0)));
    const World& w = World::Current();
    struct Key {
        size_t operator()(const glm::vec3& p) const {
            uint32_t bits[3];
            std::memcpy(bits, &p, sizeof bits);
            uint64_t h = 1469598103934665603ull;
            for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    std::unordered_set<glm::vec3, Key> known(w.points.begin(), w.points.end());
    std::vector<glm::vec3> map(w.points);
    std::vector<uint32_t> seen;
    int frame = 0;
    for (auto _ : state) {
        World::Current().SetDevicePose({0, 1.5f, 0}, 5.f * static_cast<float>(frame++ % 72), 20, 0);
        w.PointsInView(w.DeviceView(), seen);
        for (uint32_t i : seen)
            if (known.insert(w.points[i]).second) map.push_back(w.points[i]);
    }
    if (map.size() != w.points.size()) state.SkipWithError("the map grew");
    Engine::Reset();
}
BENCHMARK(BM_BuildOneFrameHashingEveryPoint)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The baseline of building: finding the points in view alone, over the same world and turns.
void BM_PointsInViewBare(benchmark::State& state) {
    Engine::Reset();
    PointsAround(static_cast<size_t>(state.range(0)));
    std::vector<uint32_t> seen;
    int frame = 0;
    size_t total = 0;
    for (auto _ : state) {
        World::Current().SetDevicePose({0, 1.5f, 0}, 5.f * static_cast<float>(frame++ % 72), 20, 0);
        World::Current().PointsInView(World::Current().DeviceView(), seen);
        total += seen.size();
        benchmark::DoNotOptimize(seen.data());
    }
    state.counters["in_view"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
    Engine::Reset();
}
BENCHMARK(BM_PointsInViewBare)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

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
