/*
 * Turns box, sphere and mesh colliders into backend shapes for the physics world. Enabling a
 * collider only enlists it with the world; the shape is made later, when a world sync calls Shape
 * with the object's world scale. Shape compares the wanted dimensions with those last built, then
 * keeps, resizes or creates the shape and sets `changed` when it did either of the latter. Mesh
 * colliders first filter their triangles into data that clones can share, and each puts its own
 * scaled shape on top. Leaving the world has to come before a shape is destroyed.
 */
#include "platform/physics/Collider.h"

#include "platform/engine/Prepare.h"
#include "platform/engine/Registry.h"
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

namespace retablo {

using physics_detail::World;

namespace {
// The dense mesher asks for the world when it starts (Prepare.h).
const bool kPrepares = RegisterPreparation("physics", [] { World::Get(); });

// Bullet keeps a margin inside boxes; a thin box keeps a thinner one.
constexpr float kBoxMargin = 0.04f;
// A box flattened on some axis still has this much to it, so a flat floor stays solid.
constexpr float kThinnest = 2.5e-4f;
}  // namespace

Collider::Collider() = default;
// Finds nothing left to do when a derived destructor has already left. The derived one must,
// because by now its shape is gone and Unplaced no longer reaches its override.
Collider::~Collider() { Leave(); }

void Collider::Leave() {
    // Without the check, World::Get() would create a world just to remove nothing from it.
    if (inWorld_) World::Get().Remove(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    // Searches the hierarchy now instead of reading body_, which is only as recent as the last
    // sync.
    return inWorld_ && Attachable() ? World::BodyFor(gameObject()) : nullptr;
}

void Collider::OnEnable() { World::Get().Add(*this); }
void Collider::OnDisable() { World::Get().Remove(*this); }

// ---- Boxes ----

BoxCollider::BoxCollider() = default;
BoxCollider::~BoxCollider() { Leave(); }

physics_backend::Shape* BoxCollider::Shape(physics_backend::Library& library, const glm::vec3& scale,
                                           bool& changed) {
    // The absolute value lets mirrored scales work: size (2, 1, 4) at scale (1, -3, 0.5) gives
    // half extents (1, 1.5, 1).
    glm::vec3 half = glm::abs(size * scale) * 0.5f;
    // Only a box flat on all three axes has no shape; (10, 0, 10) goes on to be thickened to half
    // extents (5, 0.00025, 5).
    if (half == glm::vec3(0)) return nullptr;
    half = glm::max(half, glm::vec3(kThinnest));
    if (shape_ && half == built_) return shape_.get();
    // A tenth of the smallest half extent, capped: 0.2 gives 0.02, and from 0.4 up it stays 0.04.
    const float margin = std::min(kBoxMargin, 0.1f * std::min({half.x, half.y, half.z}));
    // Resizing in place keeps the pointer, so the world updates the placement instead of taking
    // the collider out and adding it again.
    if (!shape_)
        shape_ = library.MakeBox(half, margin);
    else
        shape_->Resize(half, margin);
    built_ = half;
    changed = true;
    return shape_.get();
}

// ---- Spheres ----

SphereCollider::SphereCollider() = default;
SphereCollider::~SphereCollider() { Leave(); }

physics_backend::Shape* SphereCollider::Shape(physics_backend::Library& library, const glm::vec3& scale,
                                              bool& changed) {
    const glm::vec3 s = glm::abs(scale);
    // Radius 0.5 at scale (1, -3, 2) gives 1.5.
    const float r = std::abs(radius) * std::max({s.x, s.y, s.z});
    if (r == 0) return nullptr;
    if (shape_ && r == built_) return shape_.get();
    if (!shape_)
        shape_ = library.MakeSphere(r);
    else
        shape_->Resize(r);
    built_ = r;
    changed = true;
    return shape_.get();
}

// ---- Meshes ----

namespace physics_detail {
// Take fills a new one each time instead of editing the old, so clones sharing the old triangles
// are unaffected.
struct TriangleData {
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;  // only whole, usable triangles
    // Their search tree, built when a world first needs it; shared by clones.
    std::unique_ptr<physics_backend::Triangles> tree;
};
}  // namespace physics_detail

MeshCollider::MeshCollider() = default;

void MeshCollider::ShareTriangles(const MeshCollider& original) {
    data_ = original.data_;
    // With the source and counts copied too, the clone's first Shape call sees no change and keeps
    // the shared data instead of taking the mesh again.
    taken_ = original.taken_;
    takenVertices_ = original.takenVertices_;
    takenIndices_ = original.takenIndices_;
}

void MeshCollider::OnEnable() {
    // Triangles set before enabling count as data, so the filter's mesh does not replace them.
    if (!sharedMesh && !data_)
        if (auto* filter = GetComponent<MeshFilter>()) sharedMesh = filter->sharedMesh;
    Collider::OnEnable();
}
MeshCollider::~MeshCollider() { Leave(); }

void MeshCollider::SetTriangles(std::vector<glm::vec3> vertices, std::vector<int> triangles) {
    sharedMesh.reset();
    // Both must be null, or the next Shape call would see a changed mesh and replace these
    // triangles with an empty set.
    taken_ = nullptr;
    Take(std::move(vertices), triangles);
}

void MeshCollider::Take(std::vector<glm::vec3> vertices, const std::vector<int>& triangles) {
    auto data = std::make_shared<physics_detail::TriangleData>();
    const int n = static_cast<int>(vertices.size());
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        const glm::vec3 cross = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // Repeated or collinear corners give a zero cross product; the negated test also drops
        // NaN.
        if (!(glm::dot(cross, cross) > 0)) continue;
        data->indices.insert(data->indices.end(), {a, b, c});
    }
    data->vertices = std::move(vertices);
    // The world may still hold the old shape; it lets go at its next sync.
    if (WorldHolds(scaled_.get())) {
        // The old shape stands on the old data's tree, so both are kept. While it lives, the new
        // shape cannot get its address, and the differing pointer is how the sync notices the
        // swap.
        retired_ = std::move(scaled_);
        retiredData_ = std::move(data_);
    }
    scaled_.reset();
    data_ = std::move(data);
}

size_t MeshCollider::triangleCount() const { return data_ ? data_->indices.size() / 3 : 0; }

const std::vector<glm::vec3>& MeshCollider::vertices() const {
    static const std::vector<glm::vec3> none;
    return data_ ? data_->vertices : none;
}

void MeshCollider::Unplaced() {
    retired_.reset();
    retiredData_.reset();
}

physics_backend::Shape* MeshCollider::Shape(physics_backend::Library& library, const glm::vec3& scale,
                                            bool& changed) {
    const Mesh* mesh = sharedMesh.get();
    // taken_ is only compared, never read through. Clearing sharedMesh after a mesh was taken
    // leaves an empty set.
    if (mesh != taken_ ||
        (mesh && (mesh->vertices.size() != takenVertices_ || mesh->triangles.size() != takenIndices_))) {
        taken_ = mesh;
        takenVertices_ = mesh ? mesh->vertices.size() : 0;
        takenIndices_ = mesh ? mesh->triangles.size() : 0;
        Take(mesh ? mesh->vertices : std::vector<glm::vec3>{}, mesh ? mesh->triangles : std::vector<int>{});
    }
    if (!data_ || data_->indices.empty() || scale.x == 0 || scale.y == 0 || scale.z == 0) return nullptr;
    // The tree holds unscaled vertices, so a new scale never rebuilds it.
    if (!data_->tree)
        data_->tree =
            library.MakeTriangles(data_->vertices.data(), static_cast<int>(data_->vertices.size()),
                                  data_->indices.data(), static_cast<int>(data_->indices.size()));
    if (!scaled_) {
        scaled_ = library.MakeScaledMesh(*data_->tree, scale);
    } else if (scale != built_) {
        scaled_->Rescale(scale);
    } else {
        return scaled_.get();
    }
    built_ = scale;
    changed = true;
    return scaled_.get();
}

RETABLO_CLASS(Collider, Behaviour) {
    c.Field("friction", &Collider::friction);
    c.Field("bounciness", &Collider::bounciness);
    c.Property("attachedRigidbody", [](const Collider& x) { return Ref<Rigidbody>(x.attachedRigidbody()); });
}

RETABLO_CLASS(BoxCollider, Collider) {
    c.Field("center", &BoxCollider::center);
    c.Field("size", &BoxCollider::size);
    c.CloneFromFields();
}

RETABLO_CLASS(SphereCollider, Collider) {
    c.Field("center", &SphereCollider::center);
    c.Field("radius", &SphereCollider::radius);
    c.CloneFromFields();
}

RETABLO_CLASS(MeshCollider, Collider) {
    c.Field("sharedMesh", &MeshCollider::sharedMesh);
    c.Property("triangleCount", [](const MeshCollider& m) { return static_cast<int>(m.triangleCount()); });
    // Triangles given through SetTriangles are in no field, so cloning the fields alone would lose
    // them.
    c.CloneFromFields([](MeshCollider& to, const MeshCollider& from) { to.ShareTriangles(from); });
}

}  // namespace retablo
