// LoadAll against a bare read of the same files done the same way, and one durable Save.
// The bare read lists the folder, opens each file relative to it (no link followed), and
// reads it whole on as many threads as LoadAll takes (up to 8), each thread taking 16 files
// at a time as LoadAll's do; both are timed by the wall clock and by the processor time of
// every thread, so the ratio compares the work LoadAll adds (parsing, checking, the
// records) and nothing else.
#include "platform/engine/Application.h"
#include "spatial_map/MapMetaManager.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string_view>
#include <thread>

namespace {

using namespace SpatialMap_SparseSpatialMap;

constexpr int kMaps = 10000;
constexpr int kProps = 10;

MapMeta Description(int index, std::mt19937& random) {
    std::uniform_real_distribution<float> place(-5, 5), turn(-1, 1), size(0.1f, 3);
    // The literal does not fit an int, so the sum is 64-bit and the tail keeps twelve digits:
    // index 7 gives 100000000007. Each index thus gets its own ID of constant length.
    MapMeta meta({"3f2a9c4e-1b7d-4e8a-9c21-" + std::to_string(100000000000 + index), "Room " + std::to_string(index)},
                 std::make_shared<MapMeta::PropList>());
    // Braced lists evaluate left to right, so the draws happen in a fixed order and one seed gives
    // the same props on every run of a build.
    for (int i = 0; i < kProps; ++i)
        meta.Props->push_back({"Prop" + std::to_string(i),
                               {place(random), place(random), place(random)},
                               {turn(random), turn(random), turn(random), turn(random)},
                               {size(random), size(random), size(random)}});
    return meta;
}

// A data folder holding the store, for the length of the run.
struct Store {
    std::string data;
    std::vector<std::string> files;
    std::vector<std::string> texts;

    Store() {
        data = (std::filesystem::temp_directory_path() / "retablo-bench-XXXXXX").string();
        if (!mkdtemp(data.data())) std::abort();
        const std::string folder = data + "/SparseSpatialMap";
        std::filesystem::create_directories(folder);
        std::mt19937 random(6);
        for (int i = 0; i < kMaps; ++i) {
            const MapMeta meta = Description(i, random);
            std::string text, why;
            ToJson(meta, text, why);
            files.push_back(folder + "/" + meta.Map.ID + ".meta");
            std::ofstream(files.back(), std::ios::binary) << text;
            texts.push_back(std::move(text));
        }
        retablo::Application::SetPersistentDataPath(data);
    }
    ~Store() { std::filesystem::remove_all(data); }
};

Store& TheStore() {
    // Built on the first call and shared by the benchmarks here, which call it before their loops
    // so that writing 10,000 files is not timed. The folder is removed when the process exits.
    static Store store;
    return store;
}

void BM_RawRead(benchmark::State& state) {
    TheStore();
    const std::string folder = TheStore().data + "/SparseSpatialMap";
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    size_t files = 0;
    for (auto _ : state) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = ::fdopendir(::dup(dir));
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(listing))
            if (std::string_view(e->d_name).ends_with(".meta")) names.emplace_back(e->d_name);
        ::closedir(listing);
        std::atomic<size_t> next{0}, bytes{0};
        auto work = [&] {
            std::string text;
            size_t mine = 0;
            constexpr size_t kBatch = 16;
            for (size_t from; (from = next.fetch_add(kBatch, std::memory_order_relaxed)) < names.size();)
                for (size_t i = from; i < std::min(from + kBatch, names.size()); ++i) {
                    const int fd = ::openat(dir, names[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                    struct stat st {};
                    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
                    text.resize(static_cast<size_t>(st.st_size));
                    size_t done = 0;
                    while (done < text.size()) {
                        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
                        if (n <= 0) break;
                        done += static_cast<size_t>(n);
                    }
                    ::close(fd);
                    mine += done + static_cast<unsigned char>(text[0]);  // the bytes are used
                }
            bytes += mine;
        };
        std::vector<std::thread> pool;
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        ::close(dir);
        benchmark::DoNotOptimize(bytes.load());
        files = names.size();
    }
    if (files != kMaps) state.SkipWithError("not every file was read");
    state.counters["files"] = static_cast<double>(files);
    state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The records are freed by whoever holds them (the map list, when its cells go), outside
// the timing, as the raw read has none to free.
void BM_LoadAll(benchmark::State& state) {
    TheStore();
    size_t maps = 0;
    for (auto _ : state) {
        auto list = MapMetaManager::LoadAll();
        maps = list.size();
        benchmark::DoNotOptimize(list.data());
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    if (maps != kMaps) state.SkipWithError("not every description was read");
    state.counters["maps"] = static_cast<double>(maps);
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What LoadAll adds to the raw read, alone: the descriptions' texts parsed into records on
// one thread, from memory.
void BM_ParseAll(benchmark::State& state) {
    const std::vector<std::string>& texts = TheStore().texts;
    size_t props = 0;
    for (auto _ : state) {
        props = 0;
        for (const std::string& text : texts) {
            MapMeta meta;
            std::string why;
            if (!FromJson(text, meta, why)) return state.SkipWithError(why.c_str());
            props += meta.Props->size();
            benchmark::DoNotOptimize(meta.Props->data());
        }
    }
    state.counters["props"] = static_cast<double>(props);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::accumulate(texts.begin(), texts.end(), size_t{0},
                                                                 [](size_t n, const std::string& t) { return n + t.size(); })));
}
BENCHMARK(BM_ParseAll)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    TheStore();
    std::mt19937 random(7);
    // The store uses indexes 0 to kMaps - 1, so this index gives an ID that none of its maps has.
    const MapMeta meta = Description(kMaps, random);
    for (auto _ : state)
        if (!MapMetaManager::Save(meta)) state.SkipWithError("save failed");
    // Takes the extra map out again, since BM_LoadAll expects exactly kMaps descriptions if it
    // runs afterwards.
    MapMetaManager::Delete(meta);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

}  // namespace
