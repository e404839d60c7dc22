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
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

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
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The tour in this process, as `retablo run` plays it; its game time in seconds, or -1.
double RunTour(const std::string& data, const PictureOptions& pictures, std::string& why) {
    std::ostringstream out, err;
    RunOptions options;
    options.pictures = pictures;
    ScenarioRunner runner(options, out, err);
    Application::SetPersistentDataPath(data);
    Application::SetStreamingAssetsPath(RETABLO_BUILD_ASSETS);
    if (runner.RunText(kTourScenario, "tour.scenario") != 0) {
        why = err.str();
        return -1;
    }
    return Time::time();
}

void BM_TourWholeProcess(benchmark::State& state) {
    TempFolder data;
    std::string why;
    const double game = RunTour(data.path, {}, why);
    if (game < 0) {
        state.SkipWithError(("the tour failed: " + why).c_str());
        return;
    }
    const std::string binary = RETABLO_BINARY;
    // As a user runs it: `retablo run`, over the fresh folder it makes and removes itself.
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("run"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int r = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (r != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the tour's process failed");
            break;
        }
    }
    state.counters["game_seconds"] = game;
    state.counters["realtime_factor"] =
        benchmark::Counter(game * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TourWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TourWithVideo(benchmark::State& state) {
    TempFolder data;
    double game = 0;
    for (auto _ : state) {
        std::string why;
        game = RunTour(data.path, {"", data.path + "/tour.mp4", 30}, why);
        if (game < 0) {
            state.SkipWithError(("the tour failed: " + why).c_str());
            break;
        }
    }
    state.counters["game_seconds"] = game;
    state.counters["video_bytes"] = static_cast<double>(fs::file_size(data.path + "/tour.mp4"));
}
BENCHMARK(BM_TourWithVideo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tour's frames (its game time at 30 a second, at its screen's size) encoded alone:
// pictures of a room seen from a turning phone, made before the clock starts.
void BM_EncodeTourVideoAlone(benchmark::State& state) {
    TempFolder data;
    std::string why;
    const double game = RunTour(data.path, {}, why);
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
BENCHMARK(BM_EncodeTourVideoAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
