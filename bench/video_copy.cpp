// The one-time copy of a large streaming asset (256 MiB) into the persistent data folder:
// its throughput against `cp` of the same file on the same disk (plain, and followed by an
// fsync of the copy, as the app's copy syncs), and what it costs the frames that run while
// the AR layer's worker copies: each frame's main-thread CPU time with and without the copy,
// in the same run, and the memory the process holds above its base during the copy.
//
// The folder is RETABLO_BENCH_DIR, or one under the system's temporary folder.
#include "platform/ar/FileLoader.h"
#include "platform/ar/WorkerThread.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MainThread.h"
#include "platform/media/Video.h"
#include "spatial_map/VideoPlayerAgent.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

extern char** environ;

namespace {
using namespace retablo;
namespace fs = std::filesystem;

constexpr uint64_t kAssetBytes = uint64_t{256} << 20;

struct Folders {
    fs::path root, assets, data;
    fs::path asset() const { return assets / "Videos" / "demo.mp4"; }
};

// Made once per run: the streaming-assets folder with a 256 MiB asset.
const Folders& Bench() {
    static Folders f = [] {
        Folders f;
        const char* dir = std::getenv("RETABLO_BENCH_DIR");
        f.root = fs::path(dir && *dir ? dir : fs::temp_directory_path().string()) / "retablo-video-copy";
        fs::remove_all(f.root);
        f.assets = f.root / "assets";
        f.data = f.root / "data";
        fs::create_directories(f.assets / "Videos");
        std::ofstream out(f.asset(), std::ios::binary);
        std::vector<uint64_t> chunk(1 << 17);
        uint64_t x = 88172645463325252ull;
        for (uint64_t written = 0; written < kAssetBytes; written += chunk.size() * 8) {
            for (auto& v : chunk) {  // xorshift: bytes that no file system can compress away
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                v = x;
            }
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
        }
        return f;
    }();
    return f;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Resident memory of the process, in bytes.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void SyncFile(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool RunCp(const std::string& src, const std::string& dst) {
    char cp[] = "cp";
    char* argv[] = {cp, const_cast<char*>(src.c_str()), const_cast<char*>(dst.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The app's write of the loaded asset to a new file, as the worker runs it, against `cp` of
// the same file into the same folder, plain and followed by an fsync of the copy; the three
// take turns in each iteration, so that they meet the same disk. Each copy's size is checked.
void BM_CopyAgainstCp(benchmark::State& state) {
    const Folders& f = Bench();
    struct Holder : Behaviour {};
    Engine::Reset();
    Application::SetStreamingAssetsPath(f.assets.string());
    GameObject& g = GameObject::Create("Loader");
    std::shared_ptr<const AssetFile> file;
    g.AddComponent<Holder>().StartRoutine(FileLoader::LoadStreamingAsset(
        "Videos/demo.mp4", [&](std::shared_ptr<const AssetFile> got) { file = std::move(got); }));
    Engine::Instance().RunFrame(1.0 / 60);
    if (!file) return state.SkipWithError("the asset did not load");
    const fs::path ours = f.root / "copy.mp4", theirs = f.root / "cp.mp4";
    double oursSeconds = 0, cpSeconds = 0, cpSyncSeconds = 0;
    for (auto _ : state) {
        fs::remove(ours);
        auto start = std::chrono::steady_clock::now();
        std::string why;
        if (!WriteNewFile(*file, ours.string(), why)) return state.SkipWithError(why.c_str());
        oursSeconds += Seconds(start);

        fs::remove(theirs);
        start = std::chrono::steady_clock::now();
        if (!RunCp(f.asset().string(), theirs.string())) return state.SkipWithError("cp failed");
        cpSeconds += Seconds(start);

        fs::remove(theirs);
        start = std::chrono::steady_clock::now();
        if (!RunCp(f.asset().string(), theirs.string())) return state.SkipWithError("cp failed");
        SyncFile(theirs);
        cpSyncSeconds += Seconds(start);
        if (fs::file_size(ours) != kAssetBytes || fs::file_size(theirs) != kAssetBytes)
            return state.SkipWithError("a copy is not whole");
    }
    const double mib = static_cast<double>(state.iterations()) * static_cast<double>(kAssetBytes >> 20);
    state.counters["app_MiB_per_s"] = mib / oursSeconds;
    state.counters["cp_MiB_per_s"] = mib / cpSeconds;
    state.counters["cp_fsync_MiB_per_s"] = mib / cpSyncSeconds;
    state.counters["app_to_cp"] = cpSeconds / oursSeconds;
    state.counters["app_to_cp_fsync"] = cpSyncSeconds / oursSeconds;
    fs::remove(ours);
    fs::remove(theirs);
    Engine::Reset();
}
BENCHMARK(BM_CopyAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Main-thread work of a frame: behaviours that each touch a little memory, as a scene's do.
class Busy : public Behaviour {
public:
    std::vector<float> values = std::vector<float>(64, 1.f);

protected:
    [[gnu::noinline]] void Update() override {
        float sum = 0;
        for (float& v : values) sum += (v = v * 0.999f + 0.001f);
        benchmark::DoNotOptimize(sum);
    }
};
constexpr int kBusy = 4000;

struct FrameTimes {
    std::vector<double> cpu;
    double Mean() const { return std::accumulate(cpu.begin(), cpu.end(), 0.0) / static_cast<double>(cpu.size()); }
    double Quantile(double q) {
        std::sort(cpu.begin(), cpu.end());
        return cpu[std::min(cpu.size() - 1, static_cast<size_t>(q * static_cast<double>(cpu.size())))];
    }
};

double TimedFrame() {
    const double start = ThreadCpuSeconds();
    Engine::Instance().RunFrame(1.0 / 60);
    return ThreadCpuSeconds() - start;
}

// Frames of a busy scene holding one video prop on Android 9, which copies the 256 MiB
// asset on the worker the first time: frames before the copy starts, while it runs, and
// after, in the same run.
void BM_FramesWhileCopying(benchmark::State& state) {
    const Folders& f = Bench();
    for (auto _ : state) {
        fs::remove_all(f.data);
        Engine::Reset();
        MainThread::SetWaitForWork(false);
        Application::SetStreamingAssetsPath(f.assets.string());
        Application::SetPersistentDataPath(f.data.string());
        Application::SetPlatform(RuntimePlatform::Android, 28);
        Engine::Instance().LoadSceneNow("");
        for (int i = 0; i < kBusy; ++i) GameObject::Create("Busy").AddComponent<Busy>();

        FrameTimes before, during, after;
        for (int i = 0; i < 300; ++i) before.cpu.push_back(TimedFrame());

        const double base = ResidentBytes();
        double peak = base;
        GameObject& prop = GameObject::Create("VideoScreen");
        prop.SetActive(false);
        prop.AddComponent<VideoPlayer>();
        auto& agent = prop.AddComponent<SpatialMap_SparseSpatialMap::VideoPlayerAgent>();
        agent.VideoInStreamingAssets = "Videos/demo.mp4";
        agent.playable = false;  // the copy alone, no playback
        prop.SetActive(true);
        TimedFrame();  // the set-up starts the loader
        TimedFrame();  // the loader delivers and the copy is handed to the worker
        const auto copyStart = std::chrono::steady_clock::now();
        while (!agent.ready) {
            during.cpu.push_back(TimedFrame());
            peak = std::max(peak, ResidentBytes());
        }
        const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count();
        for (int i = 0; i < 300; ++i) after.cpu.push_back(TimedFrame());

        if (fs::file_size(f.data / "Videos" / "demo.mp4") != kAssetBytes) return state.SkipWithError("copy not whole");
        state.counters["frames_during"] = static_cast<double>(during.cpu.size());
        state.counters["copy_MiB_per_s"] = static_cast<double>(kAssetBytes >> 20) / copySeconds;
        state.counters["cpu_us_mean_before"] = before.Mean() * 1e6;
        state.counters["cpu_us_mean_during"] = during.Mean() * 1e6;
        state.counters["cpu_us_mean_after"] = after.Mean() * 1e6;
        state.counters["cpu_us_p99_before"] = before.Quantile(0.99) * 1e6;
        state.counters["cpu_us_p99_during"] = during.Quantile(0.99) * 1e6;
        state.counters["cpu_us_max_before"] = before.Quantile(1) * 1e6;
        state.counters["cpu_us_max_during"] = during.Quantile(1) * 1e6;
        state.counters["cpu_us_max_after"] = after.Quantile(1) * 1e6;
        state.counters["rss_MiB_above_base"] = (peak - base) / (1 << 20);
        WorkerThread::WaitIdle();
        Engine::Reset();
    }
}
BENCHMARK(BM_FramesWhileCopying)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace
