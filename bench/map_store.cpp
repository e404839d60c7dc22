// LoadAll against a bare read of the same files, and one durable Save.
#include "platform/engine/Application.h"
#include "spatial_map/MapMetaManager.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace SpatialMap_SparseSpatialMap;

constexpr int kMaps = 10000;
constexpr int kProps = 10;

MapMeta Description(int index, std::mt19937& random) {
    std::uniform_real_distribution<float> place(-5, 5), turn(-1, 1), size(0.1f, 3);
    MapMeta meta({"3f2a9c4e-1b7d-4e8a-9c21-" + std::to_string(100000000000 + index), "Room " + std::to_string(index)},
                 std::make_shared<MapMeta::PropList>());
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
        }
        retablo::Application::SetPersistentDataPath(data);
    }
    ~Store() { std::filesystem::remove_all(data); }
};

Store& TheStore() {
    static Store store;
    return store;
}

void BM_RawRead(benchmark::State& state) {
    const auto& files = TheStore().files;
    std::string text;
    for (auto _ : state) {
        for (const std::string& path : files) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            text.resize(static_cast<size_t>(st.st_size));
            benchmark::DoNotOptimize(::read(fd, text.data(), text.size()));
            ::close(fd);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

void BM_LoadAll(benchmark::State& state) {
    TheStore();
    size_t maps = 0;
    for (auto _ : state) {
        auto list = MapMetaManager::LoadAll();
        maps = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    if (maps != kMaps) state.SkipWithError("not every description was read");
    state.counters["maps"] = static_cast<double>(maps);
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    TheStore();
    std::mt19937 random(7);
    const MapMeta meta = Description(kMaps, random);
    for (auto _ : state)
        if (!MapMetaManager::Save(meta)) state.SkipWithError("save failed");
    MapMetaManager::Delete(meta);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

}  // namespace
