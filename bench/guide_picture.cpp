// A 360 x 640 frame of the guide as the screen shows it: a target found, its information
// panel and the plus menu open, drawn whole (the camera's frame, then the interface over
// it); the interface alone and the camera's frame alone beside it.
#include "guide/Interfaz_Behaviour.h"
#include "platform/ar/AR.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/ScreenShot.h"
#include "platform/ui/Canvas.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {
using namespace retablo;

// The guide past its intro, a target found, its panel and the plus menu open.
void OpenTheGuide() {
    Engine::Reset();
    Application::SetStreamingAssetsPath(RETABLO_BUILD_ASSETS);
    Screen::SetSize(360, 640);
    SceneManager::LoadScene("BodyGuide");
    // Frames short enough that the intro's end frame is seen, and the AR view comes on.
    for (int i = 0; i < 650; ++i) Engine::Instance().RunFrame(0.1);
    if (!Camera::main()) std::abort();
    GameObject::Find("ImageTarget-Respiratorio")->GetComponent<ImageTargetController>()->ReportFound();
    auto* panels = GameObject::Find("App")->GetComponent<BodyGuide::Interfaz_Behaviour>();
    panels->MenuPaginado();
    panels->Plus();
    Engine::Instance().RunFrame(1.0 / 60);
}

// Pixels of the picture that the interface changed, so the work is seen to be done.
long Changed(const Texture& before, const Texture& after) {
    auto a = before.GetRawTextureData(), b = after.GetRawTextureData();
    long n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

void BM_GuideFrameWithMenuOpen(benchmark::State& state) {
    OpenTheGuide();
    RenderTexture& frame = RenderTexture::GetTemporary(360, 640, 24);
    for (auto _ : state) {
        RenderMainCamera(frame);
        benchmark::DoNotOptimize(frame.GetRawTextureData().data());
        benchmark::ClobberMemory();
    }
    RenderTexture& world = RenderTexture::GetTemporary(360, 640, 24);
    Camera::main()->Render(world);
    state.counters["interface_bytes"] = static_cast<double>(Changed(world, frame));
}

void BM_GuideInterfaceAlone(benchmark::State& state) {
    OpenTheGuide();
    RenderTexture& frame = RenderTexture::GetTemporary(360, 640, 24);
    for (auto _ : state) {
        DrawInterface(frame);
        benchmark::DoNotOptimize(frame.GetRawTextureData().data());
        benchmark::ClobberMemory();
    }
}

void BM_GuideCameraFrameAlone(benchmark::State& state) {
    OpenTheGuide();
    RenderTexture& frame = RenderTexture::GetTemporary(360, 640, 24);
    for (auto _ : state) {
        Camera::main()->Render(frame);
        benchmark::DoNotOptimize(frame.GetRawTextureData().data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_GuideFrameWithMenuOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuideInterfaceAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuideCameraFrameAlone)->Unit(benchmark::kMillisecond);

}  // namespace
