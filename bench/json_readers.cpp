// The two JSON readers on the texts the cloud store and the world files hold: the cloud
// entry's one-line header read by nlohmann-json (as the store read it until now) and by the strict
// reader, beside listing a store of such entries (what a header's read is a part of); and a
// world file's points read by the world's own streaming reader (over nlohmann-json's SAX
// parser) and by the strict reader.
#include "platform/ar/CloudMaps.h"
#include "platform/ar/World.h"
#include "platform/storage/Json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <filesystem>
#include <random>

namespace {

using namespace retablo;

const std::string kHeader =
    R"({"ID":"3f2a9c4e-1b7d-4e8a-9c21-5d0c7b1e2a4f","Name":"Tour room","Points":4182,"PreviewBytes":181734})";

void BM_CloudHeaderNlohmann(benchmark::State& state) {
    for (auto _ : state) {
        const nlohmann::json j = nlohmann::json::parse(kHeader);
        std::string id = j["ID"].get<std::string>(), name = j["Name"].get<std::string>();
        uint64_t points = j["Points"].get<uint64_t>(), preview = j["PreviewBytes"].get<uint64_t>();
        benchmark::DoNotOptimize(id.data());
        benchmark::DoNotOptimize(name.data());
        benchmark::DoNotOptimize(points += preview);
    }
}
BENCHMARK(BM_CloudHeaderNlohmann);

void BM_CloudHeaderStrict(benchmark::State& state) {
    for (auto _ : state) {
        std::string id, name, why;
        uint64_t points = 0, preview = 0;
        const bool ok = json::ReadJson(
            kHeader,
            [&](json::Reader& r) {
                return r.At('{') && r.ReadObject([&](std::string_view key) {
                    auto field = [key] { return std::string(key); };
                    if (key == "ID") return r.ReadText(id, field);
                    if (key == "Name") return r.ReadText(name, field);
                    if (key == "Points") return r.ReadUnsigned(points, field);
                    if (key == "PreviewBytes") return r.ReadUnsigned(preview, field);
                    return r.SkipValue();
                });
            },
            why);
        if (!ok) return state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(id.data());
        benchmark::DoNotOptimize(name.data());
        benchmark::DoNotOptimize(points += preview);
    }
}
BENCHMARK(BM_CloudHeaderStrict);

// `retablo cloud` over 100 small maps: opening, checking and reading each entry's header.
void BM_CloudList100(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "retablo-bench-cloud-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    for (int i = 0; i < 100; ++i) {
        HostedMap map{{CloudMapService::NewId(), "Room " + std::to_string(i)}, {{0, 1, 2}, {3, 4, 5}}, {}};
        std::string why;
        if (!CloudMapService::Write(folder, map, why)) return state.SkipWithError(why.c_str());
    }
    size_t listed = 0;
    for (auto _ : state) {
        const auto entries = CloudMapService::List(folder);
        listed = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    std::filesystem::remove_all(folder);
    if (listed != 100) state.SkipWithError("not every entry was listed");
    state.counters["per_entry_us"] =
        benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_CloudList100)->Unit(benchmark::kMicrosecond);

// A world of 20,000 feature points and a few surfaces, as a world file spells it.
const std::string& WorldText() {
    static const std::string text = [] {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> at(-4, 4);
        std::string out = R"({"boxes":[{"name":"floor","min":[-5,-0.1,-5],"max":[5,0,5],"color":[0.5,0.5,0.5,1]}],"points":[)";
        for (int i = 0; i < 20000; ++i) {
            if (i) out += ',';
            out += '[';
            for (int a = 0; a < 3; ++a) {
                if (a) out += ',';
                json::AppendFloat(out, at(random));
            }
            out += ']';
        }
        return out + "]}";
    }();
    return text;
}

void BM_WorldPointsOwnReader(benchmark::State& state) {
    for (auto _ : state) {
        World world;
        std::string why;
        if (!World::Parse(WorldText(), world, why)) return state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(world.points.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * WorldText().size()));
}
BENCHMARK(BM_WorldPointsOwnReader)->Unit(benchmark::kMicrosecond);

// The strict reader doing the points' share of the same work: every point read as three
// floats into the list, the rest checked and passed over.
void BM_WorldPointsStrict(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<glm::vec3> points;
        std::string why;
        const bool ok = json::ReadJson(
            WorldText(),
            [&](json::Reader& r) {
                return r.At('{') && r.ReadObject([&](std::string_view key) {
                    if (key != "points") return r.SkipValue();
                    return r.At('[') && r.ReadArray([&](size_t) {
                        std::array<float, 3> p{};
                        if (!r.ReadFloats(p, [] { return std::string("points"); })) return false;
                        points.emplace_back(p[0], p[1], p[2]);
                        return true;
                    });
                });
            },
            why);
        if (!ok) return state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * WorldText().size()));
}
BENCHMARK(BM_WorldPointsStrict)->Unit(benchmark::kMicrosecond);

}  // namespace
