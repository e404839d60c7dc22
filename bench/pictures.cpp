// Pictures of runs: the built-in tour as a whole process (everything in), the tour writing
// its video (--video), and encoding the same number of video frames alone.
#include "app/Scenario.h"
#include "platform/ar/AR.h"
#include "platform/ar/World.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/media/VideoCodecs.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/ScreenShot.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the child gets
// this process's environment.
extern char** environ;

namespace {
using namespace retablo;
namespace fs = std::filesystem;

struct TempFolder {
    std::string path = (fs::temp_directory_path() / "retablo-bench-pictures-XXXXXX").string();
    TempFolder() {
        if (!mkdtemp(path.data())) std::abort();
    }
    ~TempFolder() {
        // The overload taking an error code reports failure through it instead of throwing, which
        // in a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The tour in this process, as `retablo run` plays it; its game time in seconds, or -1.
double RunTour(const std::string& data, std::string& why) {
    std::ostringstream out, err;
    ScenarioRunner runner({}, out, err);
    Application::SetPersistentDataPath(data);
    Application::SetStreamingAssetsPath(RETABLO_BUILD_ASSETS);
    if (runner.RunText(kTourScenario, "tour.scenario") != 0) {
        why = err.str();
        return -1;
    }
    return Time::time();
}

// `retablo run` as a user runs it, its output thrown away, with more arguments if given;
// false once the process fails. Adds the processor seconds it took, on all its threads, to
// `cpu` (on a busy machine, the wall-clock time also holds what other programs took).
bool RunTourProcess(const std::vector<std::string>& more, double& cpu) {
    const std::string binary = RETABLO_BINARY;
    std::vector<std::string> words{binary, "run"};
    words.insert(words.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (r != 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The processor time a process took, a run on average.
benchmark::Counter ProcessMilliseconds(double cpu, const benchmark::State& state) {
    return benchmark::Counter(cpu * 1000 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}

// The tour as a whole process, over the fresh folder it makes and removes itself.
void BM_TourWholeProcess(benchmark::State& state) {
    TempFolder data;
    std::string why;
    const double game = RunTour(data.path, why);
    if (game < 0) {
        state.SkipWithError(("the tour failed: " + why).c_str());
        return;
    }
    double cpu = 0;
    for (auto _ : state)
        if (!RunTourProcess({}, cpu)) {
            state.SkipWithError("the tour's process failed");
            break;
        }
    state.counters["process_cpu_ms"] = ProcessMilliseconds(cpu, state);
    state.counters["game_seconds"] = game;
    state.counters["realtime_factor"] =
        benchmark::Counter(game * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TourWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same process writing the tour's video (`retablo run --video FILE`): against
// BM_TourWholeProcess plus BM_EncodeTourVideoAlone, measured the same way.
void BM_TourWithVideo(benchmark::State& state) {
    TempFolder data;
    const std::string video = data.path + "/tour.mp4";
    double cpu = 0;
    for (auto _ : state)
        if (!RunTourProcess({"--video", video}, cpu)) {
            state.SkipWithError("the tour's process failed");
            break;
        }
    state.counters["process_cpu_ms"] = ProcessMilliseconds(cpu, state);
    std::error_code ec;
    const auto bytes = fs::file_size(video, ec);
    state.counters["video_bytes"] = ec ? 0 : static_cast<double>(bytes);
}
BENCHMARK(BM_TourWithVideo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tour's frames (its game time at 30 a second, at its screen's size) encoded alone:
// pictures of a room seen from a turning phone, made before the clock starts. Their
// conversion and encoding cost about what the tour's own frames do in BM_TourWithVideo
// (measured in a profile of that run), the rest of which is drawing each frame.
void BM_EncodeTourVideoAlone(benchmark::State& state) {
    TempFolder data;
    std::string why;
    const double game = RunTour(data.path, why);
    if (game < 0) {
        state.SkipWithError(("the tour failed: " + why).c_str());
        return;
    }
    Engine::Reset();
    const int width = Screen::width(), height = Screen::height();
    GameObject& cam = GameObject::Create("ARCamera");
    cam.AddComponent<Camera>().isMain = true;
    GameObject::Create("PlaneAR", &cam).AddComponent<CameraImageRenderer>();
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 8; ++i) {
        World::Current().SetDevicePose({0, 1.5f, 0}, 10, 25.f + 3.f * static_cast<float>(i), 0);
        RenderTexture& frame = RenderTexture::GetTemporary(width, height, 24);
        RenderMainCamera(frame);
        pictures.emplace_back(frame.GetRawTextureData().begin(), frame.GetRawTextureData().end());
        RenderTexture::ReleaseTemporary(&frame);
    }
    const auto frames = static_cast<long long>(game * 30) + 1;
    for (auto _ : state) {
        auto encoder = LoadVideoCodecs().OpenEncoder(data.path + "/alone.mp4", width, height, 30, why);
        if (!encoder) {
            state.SkipWithError(why.c_str());
            break;
        }
        for (long long i = 0; i < frames; ++i)
            if (!encoder->Add(pictures[static_cast<size_t>(i / 15) % pictures.size()].data(), width * 3, why)) break;
        if (!encoder->Finish(why)) state.SkipWithError(why.c_str());
    }
    state.counters["frames"] = static_cast<double>(frames);
    Engine::Reset();
}
BENCHMARK(BM_EncodeTourVideoAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
