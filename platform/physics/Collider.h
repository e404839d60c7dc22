#pragma once
// 3D colliders: boxes, spheres and static triangle meshes (Physics.h).
//
// A collider stands in the physics world while it is enabled on an active object. It
// takes its object's world position, rotation and scale: a box's size and centre scale
// with the object on each axis; a sphere's radius with the largest of the three; a mesh's
// vertices with all three. A box or sphere belongs to the nearest enabled rigid body on its
// object or above it and moves with that body; without one it is static and only moves
// when its object does. A mesh collider is always static: it follows its object, but no
// body carries it, so it is for floors, walls and meshed surroundings. Mesh triangles are
// solid from both sides.
//
// Friction and bounciness meet as the average of the two touching colliders'.
#include "platform/engine/Engine.h"
#include "platform/engine/Mesh.h"

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace retablo {

class Rigidbody;
namespace physics_detail {
class World;
struct TriangleData;
}
namespace physics_backend {
class Box;
class Fixed;
class Library;
class ScaledMesh;
class Shape;
class Sphere;
}  // namespace physics_backend

class Collider : public Behaviour {
public:
    // The surface's material.
    float friction = 0.6f;
    float bounciness = 0;

    ~Collider() override;
    // The body that carries it: the nearest enabled one on its object or above it (none for
    // a mesh, and none while the collider is out of the world).
    Rigidbody* attachedRigidbody() const;

protected:
    Collider();
    // Colliders are cloned from their registered fields.
    Collider(const Collider&) = delete;
    void OnEnable() override;
    void OnDisable() override;

    // The shape for the object's current world scale, rebuilt or rescaled when that or the
    // collider's own dimensions changed since the last call (then `changed` is set); null
    // when there is nothing to collide with.
    virtual physics_backend::Shape* Shape(physics_backend::Library& library, const glm::vec3& scale,
                                          bool& changed) = 0;
    // Where the shape's origin sits in the object's own (unscaled) space.
    virtual glm::vec3 Center() const { return {0, 0, 0}; }
    virtual bool Attachable() const { return true; }
    // The world no longer holds any shape of this collider.
    virtual void Unplaced() {}
    // Out of the world; every collider's destructor calls it while its shape still exists.
    void Leave();
    bool WorldHolds(const physics_backend::Shape* shape) const { return shape && placed_ == shape; }

private:
    friend class physics_detail::World;
    friend class Rigidbody;
    // Static colliders own their collision object; attached ones are a child of their body.
    std::unique_ptr<physics_backend::Fixed> object_;
    Rigidbody* body_ = nullptr;
    int child_ = -1;
    physics_backend::Shape* placed_ = nullptr;  // the shape the world holds
    bool inWorld_ = false;
    // The placement last given to the world: in world space when static, in the body's
    // frame when attached.
    glm::vec3 position_{0, 0, 0}, scale_{1, 1, 1};
    glm::quat rotation_{1, 0, 0, 0};
    bool placedOnce_ = false;
};

class BoxCollider : public Collider {
public:
    glm::vec3 center{0, 0, 0};
    glm::vec3 size{1, 1, 1};

    BoxCollider();
    ~BoxCollider() override;

protected:
    physics_backend::Shape* Shape(physics_backend::Library& library, const glm::vec3& scale,
                                  bool& changed) override;
    glm::vec3 Center() const override { return center; }

private:
    std::unique_ptr<physics_backend::Box> shape_;
    glm::vec3 built_{0, 0, 0};  // half extents
};

class SphereCollider : public Collider {
public:
    glm::vec3 center{0, 0, 0};
    float radius = 0.5f;

    SphereCollider();
    ~SphereCollider() override;

protected:
    physics_backend::Shape* Shape(physics_backend::Library& library, const glm::vec3& scale,
                                  bool& changed) override;
    glm::vec3 Center() const override { return center; }

private:
    std::unique_ptr<physics_backend::Sphere> shape_;
    float built_ = -1;
};

class MeshCollider : public Collider {
public:
    // The mesh whose triangles it takes, when it starts and whenever this changes to
    // another mesh or the mesh's vertex or index count changes; without one when enabled,
    // the mesh of the object's MeshFilter.
    Ref<Mesh> sharedMesh;

    MeshCollider();
    ~MeshCollider() override;

    // Triangles of its own, in place of a mesh's: vertices in the object's own space and
    // three vertex indices per triangle. Indices outside the vertex list and degenerate
    // triangles are left out; a trailing incomplete triangle too. Clones share them.
    void SetTriangles(std::vector<glm::vec3> vertices, std::vector<int> triangles);
    size_t triangleCount() const;
    const std::vector<glm::vec3>& vertices() const;
    // What a clone takes from its original beyond the fields: the same triangles.
    void ShareTriangles(const MeshCollider& original);

protected:
    physics_backend::Shape* Shape(physics_backend::Library& library, const glm::vec3& scale,
                                  bool& changed) override;
    bool Attachable() const override { return false; }
    void Unplaced() override;
    void OnEnable() override;

private:
    void Take(std::vector<glm::vec3> vertices, const std::vector<int>& triangles);
    std::shared_ptr<physics_detail::TriangleData> data_;
    // The mesh the triangles came from, with its counts then.
    const Mesh* taken_ = nullptr;
    size_t takenVertices_ = 0, takenIndices_ = 0;
    std::unique_ptr<physics_backend::ScaledMesh> scaled_;
    glm::vec3 built_{0, 0, 0};  // scale
    // Replaced triangles that the world still held, until it lets go.
    std::unique_ptr<physics_backend::ScaledMesh> retired_;
    std::shared_ptr<physics_detail::TriangleData> retiredData_;
};

}  // namespace retablo
