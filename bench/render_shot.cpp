// A shot of the room at 1080 x 1920 (render the main camera's frame, then encode it as
// PNG) against encoding the same frame as PNG alone; rendering alone beside them, and the
// same frame through the general deflate alone (libspng over zlib: what the quick coder for
// flat pictures stands in for, and what takes the pictures it declines).
#include "platform/ar/AR.h"
#include "platform/ar/World.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/PictureCodecs.h"
#include "platform/render/Png.h"
#include "platform/render/ScreenShot.h"

#include <benchmark/benchmark.h>

namespace {
using namespace retablo;

// The phone in the room looking at the table, a few props on it.
void BuildRoom() {
    Engine::Reset();
    Screen::SetSize(1080, 1920);
    World::Current().SetDevicePose({0, 1.5f, 0}, 10, 25, 0);
    GameObject& cam = GameObject::Create("ARCamera");
    cam.AddComponent<Camera>().isMain = true;
    GameObject::Create("PlaneAR", &cam).AddComponent<CameraImageRenderer>();
    Material& red = Resources::Make<Material>("Red", Color{0.9f, 0.2f, 0.2f, 1});
    for (int i = 0; i < 5; ++i) {
        GameObject& box = GameObject::Create("Prop");
        box.transform().SetPosition({-0.4f + 0.2f * static_cast<float>(i), 0.85f, 1.6f});
        box.transform().SetLocalScale({0.15f, 0.2f, 0.15f});
        box.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
        box.AddComponent<MeshRenderer>().sharedMaterial = Ref<Material>(red);
    }
}

// At each deflate level worth weighing (the app's is kPngCompressionLevel).
void BM_EncodeFrameAsPng(benchmark::State& state) {
    BuildRoom();
    RenderTexture& frame = RenderTexture::GetTemporary(1080, 1920, 24);
    RenderMainCamera(frame);
    size_t bytes = 0;
    const int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> png = EncodePng(frame.GetRawTextureData(), 1080, 1920, 3, level);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_EncodeFrameDeflateOnly(benchmark::State& state) {
    BuildRoom();
    RenderTexture& frame = RenderTexture::GetTemporary(1080, 1920, 24);
    RenderMainCamera(frame);
    const std::span<const uint8_t> pixels = frame.GetRawTextureData();
    PictureCodecs& codecs = LoadPictureCodecs();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png;
        std::string why;
        if (!codecs.EncodePng(pixels.data(), pixels.size(), 1080, 1920, 3, kPngCompressionLevel, png, why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_ShotOfTheRoom(benchmark::State& state) {
    BuildRoom();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png = ScreenShotPng();
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_RenderTheRoom(benchmark::State& state) {
    BuildRoom();
    RenderTexture& frame = RenderTexture::GetTemporary(1080, 1920, 24);
    for (auto _ : state) {
        RenderMainCamera(frame);
        benchmark::DoNotOptimize(frame.GetRawTextureData().data());
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = static_cast<double>(Camera::main()->CollectScene().triangles.size());
}

BENCHMARK(BM_EncodeFrameAsPng)->Arg(kPngCompressionLevel)->Arg(0)->Arg(1)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFrameDeflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotOfTheRoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderTheRoom)->Unit(benchmark::kMillisecond);

}  // namespace
