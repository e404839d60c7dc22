// The ball game scene as it runs: one physics step at its limit (30 balls live in a room the
// dense-map builder has meshed all round), a whole frame in that room, and the frames of a
// camera turning through an unmeshed room, where every frame that meshes a new block is
// compared with the median frame of the same run.
#include "demos/SpatialMap_Dense_BallGame/UIController.h"
#include "platform/ar/DenseSpatialMap.h"
#include "platform/ar/World.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ctime>
#include <vector>

namespace {
using namespace retablo;
using SpatialMap_Dense_BallGame::UIController;

constexpr double kFrame = 1.0 / 60.0;

UIController& Load() {
    Engine::Reset();
    Engine::Instance().LoadSceneNow("SpatialMap_Dense_BallGame");
    auto* ui = GameObject::Find("UIController")->GetComponent<UIController>();
    ui->BallLifetime = 1e6f;
    return *ui;
}

void Frame() { Engine::Instance().RunFrame(kFrame); }

// This thread's processor time, so that other programs on a busy machine do not count.
double ThreadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Turns the phone once round at two pitches, frame by frame, so every wall and the floor is seen.
void MeshAllRound() {
    for (float pitch : {10.f, 50.f})
        for (int yaw = 0; yaw < 360; yaw += 3) {
            World::Current().SetDevicePose({0, 1.5f, 0}, static_cast<float>(yaw), pitch, 0);
            Frame();
        }
    for (int i = 0; i < 60; ++i) Frame();
}

void Throw(int k) {
    const float x = 540 + 300 * std::sin(k * 1.7f), y = 500 + 300 * std::cos(k * 2.3f);
    Input::SetTouch(0, TouchPhase::Began, {x, y});
    Frame();
    Input::SetTouch(0, TouchPhase::Ended, {x, y});
    Frame();
}

// One physics step with 30 balls live in the meshed room. Balls come to rest within a few
// seconds, so, as a player keeps tapping, the oldest ball is thrown again from the camera
// every 25 steps (half a second): the step always holds balls flying, bouncing, rolling and
// resting, and `awake` says how many were moving, on average over the run.
void BM_BallGamePhysicsStepAtItsLimit(benchmark::State& state) {
    UIController& ui = Load();
    MeshAllRound();
    World::Current().SetDevicePose({0, 1.5f, 0}, 0, 40, 0);
    for (int k = 0; k < 30; ++k) {
        World::Current().SetDevicePose({0, 1.5f, 0}, static_cast<float>(k * 12), 40, 0);
        Throw(k);
    }
    for (int i = 0; i < 30; ++i) Frame();  // some fly, some roll, some rest
    std::vector<Rigidbody*> balls;
    for (const Ref<GameObject>& b : ui.balls) balls.push_back(b->GetComponent<Rigidbody>());
    const Transform& camera = Camera::main()->gameObject().transform();
    long steps = 0, awake = 0, samples = 0;
    size_t next = 0;
    for (auto _ : state) {
        if (++steps % 25 == 0) {
            Rigidbody& b = *balls[next];
            const float yaw = std::sin(static_cast<float>(steps) * 1.7f) * 0.8f;
            const glm::vec3 dir = glm::normalize(camera.rotation() * glm::vec3(std::sin(yaw), -0.3f, std::cos(yaw)));
            b.gameObject().transform().SetPosition(camera.position());
            b.SetVelocity({0, 0, 0});
            b.AddForce(dir * 15.f + glm::vec3(0, 5, 0), ForceMode::Force);
            next = (next + 1) % balls.size();
            for (Rigidbody* r : balls) awake += !r->IsSleeping();
            ++samples;
        }
        Engine::Instance().onPhysicsStep.Invoke();
    }
    state.counters["balls"] = static_cast<double>(ui.balls.size());
    state.counters["awake"] = samples ? static_cast<double>(awake) / static_cast<double>(samples) : 0;
    state.counters["blocks"] = ui.dense->MeshBlockCount();
    Engine::Reset();
}
BENCHMARK(BM_BallGamePhysicsStepAtItsLimit)->Unit(benchmark::kMicrosecond);

// The ball game's frame in the room it has meshed all round, the phone turning, with 30 balls
// live and a tap every half second: each throws a ball and, the list being full, takes the
// oldest away, as a player keeps the game going.
void BM_BallGameFrameInMeshedRoom(benchmark::State& state) {
    UIController& ui = Load();
    MeshAllRound();
    for (int k = 0; k < 30; ++k) {
        World::Current().SetDevicePose({0, 1.5f, 0}, static_cast<float>(k * 12), 40, 0);
        Throw(k);
    }
    long frames = 0;
    for (auto _ : state) {
        World::Current().SetDevicePose({0, 1.5f, 0}, static_cast<float>(frames % 360), 40, 0);
        if (frames % 30 == 0) Input::SetTouch(0, TouchPhase::Began, {540, 700});
        if (frames % 30 == 1) Input::SetTouch(0, TouchPhase::Ended, {540, 700});
        ++frames;
        Frame();
    }
    state.counters["balls"] = static_cast<double>(ui.balls.size());
    state.counters["blocks"] = ui.dense->MeshBlockCount();
    Engine::Reset();
}
BENCHMARK(BM_BallGameFrameInMeshedRoom)->Unit(benchmark::kMicrosecond);

// What the frustum test of a point costs when it works out the view's rotation and tangents
// itself (WorldView::InFrustum, made for one point at a time) against a ViewFrustum made
// once a view, as the mesher, the map worker and the world's point tests make it: 800 points
// of the room, one frame of the mesher's looks.
std::vector<glm::vec3> RoomPoints() {
    std::vector<glm::vec3> p(800);
    for (size_t i = 0; i < p.size(); ++i) {
        const float k = static_cast<float>(i);
        p[i] = {3 * std::sin(k * 1.3f), 1.5f + 1.4f * std::sin(k * 0.7f), 3 * std::cos(k * 2.1f)};
    }
    return p;
}

void BM_FrustumTestViewEachPoint(benchmark::State& state) {
    const std::vector<glm::vec3> points = RoomPoints();
    World::Current().SetDevicePose({0, 1.5f, 0}, 30, 20, 0);
    const WorldView view = World::Current().DeviceView();
    int inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (const glm::vec3& p : points) inside += view.InFrustum(p);
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = inside;
}
BENCHMARK(BM_FrustumTestViewEachPoint);

void BM_FrustumTestViewOnce(benchmark::State& state) {
    const std::vector<glm::vec3> points = RoomPoints();
    World::Current().SetDevicePose({0, 1.5f, 0}, 30, 20, 0);
    WorldView view = World::Current().DeviceView();
    int inside = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&view);  // so that the view's constants are worked out each pass
        const ViewFrustum frustum(view);
        inside = 0;
        for (const glm::vec3& p : points) inside += frustum.Contains(p);
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = inside;
}
BENCHMARK(BM_FrustumTestViewOnce);

// Whole frames while the phone turns through the room with 30 balls live: the slowest frame
// that meshed a block, over the median frame. The turn is the same every run, so each
// frame's time is its least over the runs: what other programs on a busy machine add to a
// frame now and then is left out. `worst_other_frame_over_median` is the same figure for
// the frames that meshed nothing, for comparison.
void BM_BallGameFramesWhileMeshing(benchmark::State& state) {
    constexpr int kFrames = 720;
    std::vector<double> least(kFrames, std::numeric_limits<double>::infinity());
    std::vector<bool> meshed(kFrames, false);
    double blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        UIController& ui = Load();
        World::Current().SetDevicePose({0, 1.5f, 0}, 0, 40, 0);
        for (int k = 0; k < state.range(0); ++k) Throw(k);
        state.ResumeTiming();
        int yaw = 0;
        for (int i = 0; i < kFrames; ++i) {
            World::Current().SetDevicePose({0, 1.5f, 0}, static_cast<float>(yaw), i < 360 ? 10.f : 50.f, 0);
            yaw = (yaw + 1) % 360;
            const int before = ui.dense->MeshBlockCount();
            const double t0 = ThreadMicros();
            Frame();
            least[static_cast<size_t>(i)] = std::min(least[static_cast<size_t>(i)], ThreadMicros() - t0);
            if (ui.dense->MeshBlockCount() != before) meshed[static_cast<size_t>(i)] = true;
        }
        blocks = ui.dense->MeshBlockCount();
    }
    std::vector<double> sorted = least;
    std::nth_element(sorted.begin(), sorted.begin() + kFrames / 2, sorted.end());
    const double median = sorted[kFrames / 2];
    double worstMeshing = 0, worstOther = 0;
    for (size_t i = 0; i < least.size(); ++i) {
        double& worst = meshed[i] ? worstMeshing : worstOther;
        worst = std::max(worst, least[i]);
    }
    state.counters["median_frame_us"] = median;
    state.counters["worst_meshing_frame_over_median"] = worstMeshing / median;
    state.counters["worst_other_frame_over_median"] = worstOther / median;
    state.counters["blocks"] = blocks;
    Engine::Reset();
}
BENCHMARK(BM_BallGameFramesWhileMeshing)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
