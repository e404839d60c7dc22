#pragma once
// The dense-map builder: it meshes the simulated world's surfaces as the phone's camera sees
// them, in blocks of 1 m.
//
// Space is cut into cubes of 1 m on the whole-metre grid. A block is meshed once the camera
// has seen any part of a surface inside its cube: a point of the surfaces' faces, on a grid
// of kSampleSpacing, that World::Visible finds in the device's view. Its mesh is then every
// face of every surface, clipped to the cube (two triangles a face piece, facing out of the
// surface), and it stays as made: later changes of the world are not meshed into it.
//
// Each meshed block is an object of its own under the builder's object, named
// "MeshBlock X Y Z" after its cube's lowest corner, placed at that corner with no rotation:
// a MeshFilter with its mesh, a MeshRenderer that draws it in the mesh colour while the
// render-mesh flag is on, and a static MeshCollider, so that ray casts and rigid bodies meet
// it from the physics step after it was made.
//
// The builder steps once per frame where platform services step, while enabled and, under
// an AR session, while the session's motion tracking is anything but NotTracking. So that no
// frame carries much more work than another, a frame either makes up to kBlocksPerFrame of
// the blocks seen in earlier frames, nearest the camera first, or, with none waiting, looks
// at no more than kSamplesPerFrame of the points of unseen cells, taking them in turn: a
// block seen in one frame is made in a later one, and a frame that makes a block looks at
// no points. The points are laid out when it is enabled, and again when the surfaces change.
#include "platform/ar/World.h"
#include "platform/engine/Color.h"
#include "platform/engine/Engine.h"
#include "platform/render/Material.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace retablo {


class DenseSpatialMapBuilder : public Behaviour {
public:
    static constexpr float kBlockSize = 1;
    static constexpr float kSampleSpacing = World::kMeshSampleSpacing;
    static constexpr int kBlocksPerFrame = 1;
    static constexpr size_t kSamplesPerFrame = 800;

    DenseSpatialMapBuilder() = default;
    // A clone is a new builder with no blocks, in the same colour and render flag.
    DenseSpatialMapBuilder(const DenseSpatialMapBuilder& o)
        : Behaviour(o), renderMesh_(o.renderMesh_), meshColor_(o.meshColor_) {}

    // Whether the blocks are drawn; they are solid for physics either way.
    bool RenderMesh() const { return renderMesh_; }
    void SetRenderMesh(bool show);
    Color MeshColor() const { return meshColor_; }
    void SetMeshColor(Color color);

    // The blocks made so far, in the order they were made.
    int MeshBlockCount() const { return static_cast<int>(blocks_.size()); }
    const std::vector<Ref<GameObject>>& MeshBlocks() const { return blocks_; }

    // Looks at the world from view, then makes up to kBlocksPerFrame waiting blocks. The
    // engine calls it once a frame; tests may call it directly.
    void Step(const World& world, const WorldView& view);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    using Cell = std::tuple<int, int, int>;
    struct CellInfo {
        uint8_t state = 0;    // 0 not seen yet, 1 seen and waiting, 2 made
        uint32_t queued = 0;  // its points in samples_
        uint64_t seenAt = 0;  // the step that saw it
        // Whether the view may take in the cell's cube, as worked out at step frustumAt: a
        // cube wholly outside it holds no point in view, and its points need no look.
        uint64_t frustumAt = 0;
        bool mayMeet = false;
    };
    using CellState = std::pair<const Cell, CellInfo>;
    struct Sample {
        glm::vec3 point;
        CellState* cell;  // in cells_, whose entries stay put
    };
    void Sampled(const World& world);
    bool MayBeInView(const ViewFrustum& frustum, CellState& cell) const;
    void Drop(Sample& s);
    void Compact();
    void Make(const World& world, const Cell& cell);

    bool renderMesh_ = true;
    Color meshColor_{0.2f, 0.6f, 1, 0.5f};
    Ref<Material> material_;  // shared by the blocks; made when first enabled
    std::vector<Ref<GameObject>> blocks_;
    std::map<Cell, CellInfo> cells_;
    std::vector<CellState*> waiting_;  // seen and not made yet
    // The points to look at, in turn from next_ round to the one before it; a point looked
    // at and not seen waits for the next turn. Points of cells seen since wait to be dropped
    // when their turn comes. Dropped points are left as gaps (no cell) until they are many.
    std::vector<Sample> samples_;
    size_t next_ = 0;
    size_t gaps_ = 0;
    size_t live_ = 0;  // points in samples_ of cells not seen yet
    uint64_t steps_ = 0;
    uint64_t sampledWorld_ = 0;    // a digest of the surfaces the samples were taken from
    Event<>::Id step_ = 0;
};

}  // namespace retablo
