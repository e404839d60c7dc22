#include "platform/ar/DenseSpatialMap.h"

#include "platform/ar/Session.h"
#include "platform/ar/World.h"
#include "platform/engine/Prepare.h"
#include "platform/engine/Registry.h"
#include "platform/render/Mesh.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace retablo {
namespace {

uint64_t Digest(const World& world) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](float f) {
        h ^= std::bit_cast<uint32_t>(f);
        h *= 1099511628211ull;
    };
    for (const WorldSurface& s : world.surfaces)
        for (int i = 0; i < 3; ++i) {
            mix(s.min[i]);
            mix(s.max[i]);
        }
    return h ^ world.surfaces.size();
}

// The cell index of a coordinate, held inside int's range whatever the coordinate (world
// files keep within World::kMaxExtent, but the lists are open to any code).
int CellOf(float v) {
    constexpr double kLimit = 1 << 30;
    const double cell = std::floor(static_cast<double>(v) / DenseSpatialMapBuilder::kBlockSize);
    return static_cast<int>(std::isnan(cell) ? 0 : std::clamp(cell, -kLimit, kLimit));
}

// Samples along a side of extent e: kSampleSpacing apart or closer, at least one, and never
// more than the mesher's whole bound.
int SamplesAlong(float e) {
    const double n = std::ceil(static_cast<double>(e) / DenseSpatialMapBuilder::kSampleSpacing);
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(World::kMaxMeshSamples)));
}

}  // namespace

void DenseSpatialMapBuilder::OnEnable() {
    // Blocks carry the physics world's mesh colliders: the world is made now, not in the
    // frame of the first block.
    Prepare("physics");
    Sampled(World::Current());
    // The lists that a block's frame adds to grow now, not in the frames that make blocks.
    constexpr size_t kReserved = 1024;
    blocks_.reserve(std::min(cells_.size(), kReserved));
    waiting_.reserve(std::min(cells_.size(), kReserved));
    if (!material_) material_ = Ref<Material>(Resources::Make<Material>("DenseMesh", meshColor_));
    if (!step_)
        step_ = Engine::Instance().services.Add(ServiceStep::DenseMesh, [this] {
            // Under an AR session, only while motion tracking knows where the phone is.
            if (const ARSession* session = gameObject().GetComponentInParent<ARSession>();
                session && session->TrackingStatus() == MotionTrackingStatus::NotTracking)
                return;
            const World& world = World::Current();
            Step(world, world.DeviceView());
        });
}

void DenseSpatialMapBuilder::OnDisable() {
    Engine::Instance().services.Remove(step_);
    step_ = 0;
}

void DenseSpatialMapBuilder::SetRenderMesh(bool show) {
    renderMesh_ = show;
    for (const Ref<GameObject>& block : blocks_)
        if (block)
            if (auto* renderer = block->GetComponent<MeshRenderer>()) renderer->SetEnabled(show);
}

void DenseSpatialMapBuilder::SetMeshColor(Color color) {
    meshColor_ = color;
    if (material_) material_->color = color;
}

// Points on every face of every surface, kSampleSpacing apart or closer (at least one a
// face piece), each with the cell it lies in; a face on a cell's boundary belongs to the
// cell on its far side along its axis, as the block meshes place it.
void DenseSpatialMapBuilder::Sampled(const World& world) {
    const uint64_t digest = Digest(world);
    if (digest == sampledWorld_) return;
    sampledWorld_ = digest;
    samples_.clear();
    next_ = gaps_ = 0;
    live_ = 0;
    for (auto& [cell, info] : cells_) info.queued = 0;
    // The world's bound on the mesher's work holds here too, for worlds made in code: the
    // faces past it are not meshed.
    uint64_t taken = 0;
    CellState* last = nullptr;
    for (const WorldSurface& s : world.surfaces)
        for (int k = 0; k < 3; ++k)
            for (float plane : {s.min[k], s.max[k]}) {
                const int u = (k + 1) % 3, v = (k + 2) % 3;
                const float eu = s.max[u] - s.min[u], ev = s.max[v] - s.min[v];
                if (!(eu > 0 && ev > 0)) continue;
                const int nu = SamplesAlong(eu), nv = SamplesAlong(ev);
                for (int i = 0; i < nu; ++i)
                    for (int j = 0; j < nv; ++j) {
                        if (++taken > World::kMaxMeshSamples) return;
                        glm::vec3 p;
                        p[k] = plane;
                        p[u] = s.min[u] + eu * (static_cast<float>(i) + 0.5f) / static_cast<float>(nu);
                        p[v] = s.min[v] + ev * (static_cast<float>(j) + 0.5f) / static_cast<float>(nv);
                        // Points along a face come a few to a cell in a row.
                        const Cell at{CellOf(p.x), CellOf(p.y), CellOf(p.z)};
                        if (!last || last->first != at) last = &*cells_.try_emplace(at).first;
                        CellState& cell = *last;
                        if (cell.second.state != 0) continue;
                        samples_.push_back({p, &cell});
                        ++cell.second.queued;
                        ++live_;
                    }
            }
}

void DenseSpatialMapBuilder::Step(const World& world, const WorldView& view) {
    Sampled(world);
    ++steps_;

    int made = 0;
    for (; made < kBlocksPerFrame && !waiting_.empty(); ++made) {
        // The nearest waiting cell; of cells as near, the lowest.
        size_t nearest = 0;
        float best = std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < waiting_.size(); ++i) {
            const Cell& cell = waiting_[i]->first;
            const glm::vec3 centre =
                (glm::vec3(std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)) + 0.5f) * kBlockSize;
            const glm::vec3 d = centre - view.position;
            const float dd = glm::dot(d, d);
            if (dd < best || (dd == best && cell < waiting_[nearest]->first)) {
                best = dd;
                nearest = i;
            }
        }
        CellState& cell = *waiting_[nearest];
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(nearest));
        cell.second.state = 2;
        Make(world, cell.first);
    }

    // Making a block costs about what a frame's looks do: a frame that made one looks no
    // further. Each point of an unseen cell counts once a turn, the points of a cell seen
    // this frame too, as they come; those of cells seen before are dropped for nothing.
    const size_t looks = made ? 0 : std::min(kSamplesPerFrame, live_);
    if (looks == 0) return;
    const ViewFrustum frustum(view);
    for (size_t counted = 0; counted < looks && gaps_ < samples_.size();
         next_ = next_ + 1 == samples_.size() ? 0 : next_ + 1) {
        Sample& s = samples_[next_];
        if (!s.cell) continue;
        CellInfo& info = s.cell->second;
        if (info.state != 0) {
            --info.queued;
            counted += info.seenAt == steps_;
            Drop(s);
            continue;
        }
        ++counted;
        if (MayBeInView(frustum, *s.cell) && world.Visible(frustum, s.point)) {
            info.state = 1;
            info.seenAt = steps_;
            live_ -= info.queued;
            --info.queued;
            waiting_.push_back(s.cell);
            Drop(s);
        }
    }
    if (gaps_ > kSamplesPerFrame && gaps_ * 2 > samples_.size()) Compact();
}

bool DenseSpatialMapBuilder::MayBeInView(const ViewFrustum& frustum, CellState& cell) const {
    CellInfo& info = cell.second;
    if (info.frustumAt != steps_) {
        info.frustumAt = steps_;
        const auto [x, y, z] = cell.first;
        // A cell index held at its limit stands for coordinates beyond it: no cube to test.
        constexpr int kHeld = 1 << 30;
        if (std::abs(x) >= kHeld || std::abs(y) >= kHeld || std::abs(z) >= kHeld) {
            info.mayMeet = true;
        } else {
            // The ball around the cube: a point of it lies no further from its centre.
            constexpr float kHalfDiagonal = 0.8660254f * kBlockSize;
            info.mayMeet = frustum.MayMeetBall((glm::vec3(x, y, z) + 0.5f) * kBlockSize, kHalfDiagonal * 1.0001f);
        }
    }
    return info.mayMeet;
}

void DenseSpatialMapBuilder::Drop(Sample& s) {
    s.cell = nullptr;
    ++gaps_;
}

// The points still to look at, in the same turn from the next, without the gaps.
void DenseSpatialMapBuilder::Compact() {
    std::vector<Sample> kept;
    kept.reserve(samples_.size() - gaps_);
    for (size_t i = 0; i < samples_.size(); ++i) {
        const Sample& s = samples_[(next_ + i) % samples_.size()];
        if (s.cell) kept.push_back(s);
    }
    samples_.swap(kept);
    next_ = gaps_ = 0;
}

// The faces of the surfaces inside the cell's cube: each face piece two triangles,
// counter-clockwise seen from outside the surface, in the cube's own space.
void DenseSpatialMapBuilder::Make(const World& world, const Cell& cell) {
    const glm::vec3 lo = glm::vec3(std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)) * kBlockSize;
    const glm::vec3 hi = lo + glm::vec3(kBlockSize);
    const int index[3] = {std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)};
    // Each face piece in the cube: the surface's own faces, not the cuts the cube makes
    // through it. Counted first, so that the mesh's lists are allocated once.
    auto faces = [&](auto&& face) {
        for (const WorldSurface& s : world.surfaces) {
            const glm::vec3 a = glm::max(s.min, lo), b = glm::min(s.max, hi);
            if (a.x > b.x || a.y > b.y || a.z > b.z) continue;
            for (int k = 0; k < 3; ++k)
                for (int side = 0; side < 2; ++side) {
                    const float plane = side ? s.max[k] : s.min[k];
                    if ((side ? b[k] : a[k]) != plane || CellOf(plane) != index[k]) continue;
                    const int u = (k + 1) % 3, v = (k + 2) % 3;
                    if (b[u] > a[u] && b[v] > a[v]) face(a, b, k, side, plane);
                }
        }
    };
    size_t count = 0;
    faces([&count](const glm::vec3&, const glm::vec3&, int, int, float) { ++count; });
    Mesh& mesh = Resources::Make<Mesh>("MeshBlock");
    mesh.vertices.reserve(4 * count);
    mesh.triangles.reserve(6 * count);
    faces([&](const glm::vec3& a, const glm::vec3& b, int k, int side, float plane) {
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        auto corner = [&](float cu, float cv) {
            glm::vec3 p;
            p[k] = plane;
            p[u] = cu;
            p[v] = cv;
            return p - lo;
        };
        const int base = static_cast<int>(mesh.vertices.size());
        mesh.vertices.push_back(corner(a[u], a[v]));
        mesh.vertices.push_back(corner(b[u], a[v]));
        mesh.vertices.push_back(corner(b[u], b[v]));
        mesh.vertices.push_back(corner(a[u], b[v]));
        if (side)
            mesh.triangles.insert(mesh.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            mesh.triangles.insert(mesh.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    });

    GameObject& block = GameObject::Create(
        fmt::format("MeshBlock {} {} {}", std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)), &gameObject());
    block.transform().SetPosition(lo);
    block.transform().SetRotation({1, 0, 0, 0});
    block.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(mesh);
    MeshRenderer& renderer = block.AddComponent<MeshRenderer>();
    renderer.sharedMaterial = material_;
    renderer.SetEnabled(renderMesh_);
    // The physics world's MeshCollider, found by its registered name so that the AR layer
    // needs nothing of physics: enabled, it takes the MeshFilter's mesh.
    if (const ClassInfo* collider = Registry::Find("MeshCollider")) collider->add(block);
    blocks_.push_back(Ref<GameObject>(block));
}

RETABLO_CLASS(DenseSpatialMapBuilder, Behaviour) {
    c.Property("MeshBlockCount", [](const DenseSpatialMapBuilder& d) { return d.MeshBlockCount(); });
    c.Property("RenderMesh", [](const DenseSpatialMapBuilder& d) { return d.RenderMesh(); });
    c.Property("MeshColor", [](const DenseSpatialMapBuilder& d) { return d.MeshColor(); });
    c.Operation("SetRenderMesh", &DenseSpatialMapBuilder::SetRenderMesh);
    c.Operation("SetMeshColor", &DenseSpatialMapBuilder::SetMeshColor);
}

}  // namespace retablo
