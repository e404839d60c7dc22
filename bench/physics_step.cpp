// One physics step (what Engine::onPhysicsStep runs after FixedUpdate) in the scenes that
// need it most: the edit view's 200 props (colliders only), 200 bodies awake at once, and
// the ball game's 30 balls in a fully meshed room. Each must stay under a tenth of a
// 16.7 ms frame.
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
using namespace retablo;

void Fresh() {
    Engine::Reset();
    Engine::Instance().LoadSceneNow("");
}

void Step() { Engine::Instance().onPhysicsStep.Invoke(); }

GameObject& Floor() {
    GameObject& floor = GameObject::Create("Floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>().size = {40, 1, 40};
    return floor;
}

// What the edit view asks of physics each frame with 200 props standing on the floor, one of
// them dragged: the step and one ray cast as the dragger's tap makes. Props carry colliders
// and no rigid bodies, so the step has nothing to simulate: the figure is bringing the moved
// prop's collider up to date and the ray cast (compare BM_Raycast200Props, the cast alone).
void BM_EditViewPhysics200Props(benchmark::State& state) {
    Fresh();
    Floor();
    std::vector<GameObject*> props;
    for (int i = 0; i < 200; ++i) {
        GameObject& g = GameObject::Create("Prop" + std::to_string(i));
        g.transform().SetPosition({(i % 20) * 0.5f - 5, 0.1f, (i / 20) * 0.5f + 1});
        g.transform().SetLocalScale({0.2f, 0.2f, 0.2f});
        g.AddComponent<BoxCollider>();
        props.push_back(&g);
    }
    Step();
    int hits = 0;
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        props[0]->transform().SetPosition({std::sin(t), 0.1f, 1 + std::cos(t)});
        Step();
        RaycastHit hit;
        hits += Physics::Raycast({{0, 1.5f, -1}, glm::normalize(glm::vec3(0.1f, -0.6f, 1))}, hit);
    }
    state.counters["hits_per_step"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["rigid_bodies"] = 0;
    Engine::Reset();
}
BENCHMARK(BM_EditViewPhysics200Props)->Unit(benchmark::kMicrosecond);

// The dragger's tap: one ray cast among 200 props under a map controller, one of them moved
// since the last cast, so that every collider is brought up to date first.
void BM_Raycast200Props(benchmark::State& state) {
    Fresh();
    GameObject& map = GameObject::Create("Map");
    map.transform().SetPosition({0.5f, 0, 0.5f});
    std::vector<GameObject*> props;
    for (int i = 0; i < 200; ++i) {
        GameObject& g = GameObject::Create("Prop" + std::to_string(i), &map);
        g.transform().SetLocalPosition({(i % 20) * 0.5f - 5, 0.1f, (i / 20) * 0.5f + 1});
        g.transform().SetLocalScale({0.2f, 0.2f, 0.2f});
        g.AddComponent<BoxCollider>();
        props.push_back(&g);
    }
    int hits = 0;
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        props[0]->transform().SetLocalPosition({std::sin(t), 0.1f, 1 + std::cos(t)});
        RaycastHit hit;
        hits += Physics::Raycast({{0, 1.5f, -1}, glm::normalize(glm::vec3(0.5f, 0.1f, 1.5f) - glm::vec3(0, 1.5f, -1))}, hit);
    }
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    Engine::Reset();
}
BENCHMARK(BM_Raycast200Props)->Unit(benchmark::kMicrosecond);

// 200 box bodies on the floor, kept awake, so every step solves every contact; `awake` is
// how many were still awake after a step, on average over the run.
void BM_Step200AwakeBodies(benchmark::State& state) {
    Fresh();
    Floor();
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 200; ++i) {
        GameObject& g = GameObject::Create("Body" + std::to_string(i));
        g.transform().SetPosition({(i % 20) * 0.5f - 5, 0.1f + (i % 3) * 0.01f, (i / 20) * 0.5f + 1});
        g.transform().SetLocalScale({0.2f, 0.2f, 0.2f});
        g.AddComponent<BoxCollider>();
        bodies.push_back(&g.AddComponent<Rigidbody>());
    }
    for (int i = 0; i < 50; ++i) Step();  // settled on the floor
    long steps = 0, awake = 0, samples = 0;
    for (auto _ : state) {
        for (Rigidbody* b : bodies) b->WakeUp();
        Step();
        if (++steps % 64 == 0) {  // how many the step kept awake, now and then
            for (Rigidbody* b : bodies) awake += !b->IsSleeping();
            ++samples;
        }
    }
    state.counters["awake"] = samples ? static_cast<double>(awake) / static_cast<double>(samples) : 0;
    int resting = 0;
    for (Rigidbody* b : bodies) resting += std::abs(b->gameObject().transform().position().y - 0.1f) < 0.01f;
    state.counters["resting"] = resting;
    Engine::Reset();
}
BENCHMARK(BM_Step200AwakeBodies)->Unit(benchmark::kMicrosecond);

// One 1 m block of the dense mesh: 10 x 10 squares (200 triangles) facing up.
void BlockTriangles(std::vector<glm::vec3>& vertices, std::vector<int>& triangles) {
    constexpr int kCells = 10;
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            vertices.push_back({x / float(kCells), 0, z / float(kCells)});
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x) {
            const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
}

// A room of 6 x 3 x 6 m meshed in 1 m blocks, as the dense mesh makes it: 36 floor blocks
// and 72 wall blocks.
void MeshedRoom() {
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    BlockTriangles(vertices, triangles);
    auto block = [&](glm::vec3 at, glm::vec3 euler) {
        GameObject& g = GameObject::Create("Block");
        g.transform().SetPosition(at);
        g.transform().SetEulerAngles(euler);
        g.AddComponent<MeshCollider>().SetTriangles(vertices, triangles);
    };
    for (int z = -3; z < 3; ++z)
        for (int x = -3; x < 3; ++x) block({float(x), 0, float(z)}, {0, 0, 0});
    for (int y = 0; y < 3; ++y)
        for (int i = -3; i < 3; ++i) {
            block({float(i), float(y), 3}, {-90, 0, 0});    // far wall
            block({float(i), float(y) + 1, -3}, {90, 0, 0});  // near wall
            block({3, float(y), float(i)}, {0, 0, 90});     // right wall
            block({-3, float(y) + 1, float(i)}, {0, 0, -90});  // left wall
        }
}

// 30 balls thrown as the ball game throws them (zero velocity, then one continuous force of
// the ray's direction × 15 plus up × 5), the oldest thrown again every half second, so that
// balls fly, bounce, roll and rest at once.
void BM_Step30BallsInMeshedRoom(benchmark::State& state) {
    Fresh();
    MeshedRoom();
    std::vector<Rigidbody*> balls;
    for (int i = 0; i < 30; ++i) {
        GameObject& g = GameObject::Create("Ball" + std::to_string(i));
        g.AddComponent<SphereCollider>().radius = 0.05f;
        Rigidbody& b = g.AddComponent<Rigidbody>();
        b.mass = 0.1f;
        balls.push_back(&b);
    }
    int next = 0;
    auto shoot = [&](Rigidbody& b, int k) {
        const float yaw = std::sin(k * 1.7f) * 0.8f, pitch = -0.3f + std::cos(k * 2.3f) * 0.3f;
        const glm::vec3 dir = glm::normalize(glm::vec3(std::sin(yaw), pitch, std::cos(yaw)));
        b.gameObject().transform().SetPosition({0, 1.5f, -2});
        b.SetVelocity({0, 0, 0});
        b.AddForce(dir * 15.f + glm::vec3(0, 5, 0), ForceMode::Force);
    };
    for (int i = 0; i < 30; ++i) {
        shoot(*balls[static_cast<size_t>(i)], i);
        for (int s = 0; s < 25; ++s) Step();
    }
    long steps = 0;
    for (auto _ : state) {
        if (++steps % 25 == 0) {
            shoot(*balls[static_cast<size_t>(next)], next + 30);
            next = (next + 1) % 30;
        }
        Step();
    }
    int awake = 0, inside = 0;
    for (Rigidbody* b : balls) {
        awake += !b->IsSleeping();
        const glm::vec3 p = b->gameObject().transform().position();
        inside += p.y > 0 && std::abs(p.x) < 3 && std::abs(p.z) < 3;
    }
    state.counters["awake"] = awake;
    state.counters["inside_room"] = inside;
    Engine::Reset();
}
BENCHMARK(BM_Step30BallsInMeshedRoom)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// What meshing one newly seen block costs physics: its collider made (the triangle tree
// built) and placed in a world that holds the meshed room and 30 balls, then taken away.
void BM_AddMeshBlock(benchmark::State& state) {
    Fresh();
    MeshedRoom();
    Physics::SyncTransforms();  // the room's triangle trees are built when a world first needs them
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    BlockTriangles(vertices, triangles);
    size_t made = 0;
    for (auto _ : state) {
        GameObject& g = GameObject::Create("NewBlock");
        g.transform().SetPosition({0, 2.5f, 0});
        MeshCollider& m = g.AddComponent<MeshCollider>();
        m.SetTriangles(vertices, triangles);
        Physics::SyncTransforms();
        made += m.triangleCount();
        state.PauseTiming();
        GameObject::Destroy(&g);
        Engine::Instance().RunFrame(0);
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    Engine::Reset();
}
BENCHMARK(BM_AddMeshBlock)->Unit(benchmark::kMicrosecond);
}  // namespace
