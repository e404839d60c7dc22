#pragma once
// What the physics world (PhysicsWorld.h) asks of the library that simulates it.
//
// The simulation is Bullet's, in a module of its own (modules/physics) that the program
// loads the first time a physics world is needed (platform/engine/Module.h), so a run that
// never collides or casts a ray never loads Bullet. Everything here is plain data and
// abstract classes; nothing of Bullet shows. Bump kVersion with any change to it.
//
// Shapes, static objects and bodies are made by the library and owned by the colliders
// and bodies that made them; they outlive any world. A world holds the static objects and
// bodies added to it until they are removed (or destroyed, which removes them), and these
// hold their shapes: a shape must outlive whatever holds it.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>

namespace retablo::physics_backend {

inline constexpr int kVersion = 1;

struct Pose {
    glm::vec3 position{0, 0, 0};
    glm::quat rotation{1, 0, 0, 0};
};

class Shape {
public:
    virtual ~Shape() = default;
};

class Box : public Shape {
public:
    // Half extents, the margin inside them.
    virtual void Resize(const glm::vec3& half, float margin) = 0;
};

class Sphere : public Shape {
public:
    virtual void Resize(float radius) = 0;
};

// Triangles with a search tree over them, shared by the scaled meshes made of them. The
// vertices and indices stay the caller's, unchanged, for as long as it lives.
class Triangles {
public:
    virtual ~Triangles() = default;
};

class ScaledMesh : public Shape {
public:
    virtual void Rescale(const glm::vec3& scale) = 0;
};

// A collision object that nothing moves but its owner: a static collider. Its owner is
// what ray casts report for it.
class Fixed {
public:
    virtual ~Fixed() = default;
    virtual void SetShape(Shape& shape) = 0;
    virtual void SetSurface(float friction, float bounciness) = 0;
    // Where it stands; in a world, its bounds there follow.
    virtual void SetPose(const Pose& pose) = 0;
};

// A rigid body: shapes placed in its frame (its children), moved by the world.
class Body {
public:
    virtual ~Body() = default;

    // Children are numbered in the order they are added; removing one moves the last into
    // its place. A change of children takes effect at the next Rebuild.
    virtual void AddChild(Shape& shape, const Pose& local) = 0;
    virtual void RemoveChild(int index) = 0;
    virtual void MoveChild(int index, const Pose& local) = 0;

    // Takes its children and its kind anew (outside a world only): no child makes it meet
    // nothing; one centred child is its shape itself, which the world can sweep; several
    // make a compound. A kinematic body never sleeps; a dynamic one starts awake.
    virtual void Rebuild(bool kinematic) = 0;
    // The smallest half extent of its children together (0 without), and whether its
    // shape is convex: as of the last Rebuild.
    virtual float smallestHalfExtent() const = 0;
    virtual bool convex() const = 0;
    // Mass 0 for a kinematic body; the inertia follows from its shape.
    virtual void SetMass(float mass) = 0;
    // Motion within `reach` in one step goes unswept; beyond it, it is swept.
    virtual void SetSweep(float reach) = 0;
    virtual void SetRollingFriction(float friction) = 0;
    // Bullet's damping: the share of a velocity lost each second.
    virtual void SetDamping(float linear, float angular) = 0;
    virtual void SetGravity(const glm::vec3& gravity) = 0;
    virtual void SetSurface(float friction, float bounciness) = 0;

    virtual glm::vec3 velocity() const = 0;
    virtual void SetVelocity(const glm::vec3& v) = 0;
    virtual glm::vec3 angularVelocity() const = 0;
    virtual void SetAngularVelocity(const glm::vec3& w) = 0;
    // velocity += linear × inverse mass + direct; the angular velocity alike, through the
    // inverse inertia in world space. Wakes it.
    virtual void Push(const glm::vec3& linear, const glm::vec3& linearDirect, const glm::vec3& angular,
                      const glm::vec3& angularDirect) = 0;

    virtual bool active() const = 0;
    virtual void Activate() = 0;

    virtual Pose pose() const = 0;
    // Puts it there; a dynamic body is there at once (no motion between), a kinematic one
    // moves there over the next step. In a world, its bounds there follow.
    virtual void SetPose(const Pose& pose, bool kinematic) = 0;
};

// What a ray met: the owner of the static object or body, and for a body the index of
// its child; `fraction` of the cast segment's length.
struct RayHit {
    void* owner = nullptr;
    bool body = false;
    int child = 0;
    float fraction = 1;
    glm::vec3 normal{0, 0, 0};
};

class World {
public:
    virtual ~World() = default;
    virtual void Add(Fixed& o) = 0;
    virtual void Remove(Fixed& o) = 0;
    virtual void Add(Body& b) = 0;
    virtual void Remove(Body& b) = 0;
    // One step of dt, taken in `parts` equal sub-steps.
    virtual void Step(float dt, int parts) = 0;
    // The box round everything it holds; false when it holds nothing.
    virtual bool Bounds(glm::vec3& lo, glm::vec3& hi) const = 0;
    // The nearest static object or body on the segment from `from` along the unit
    // direction `dir` for `length`: boxes and spheres met exactly, meshes by their
    // triangles from both sides; a box or sphere that the ray starts in is not met.
    virtual bool Raycast(const glm::vec3& from, const glm::vec3& dir, float length, RayHit& hit) = 0;
};

// How the world solves its contacts.
struct WorldSettings {
    int solverIterations = 10;
    // Bodies that touch nothing in common are solved apart, island by island; false solves
    // them all together in one batch.
    bool splitIslands = true;
    // An iteration whose impulses changed by no more than this (the sum of their squares)
    // ends the solving early; 0 always takes every iteration.
    float residualThreshold = 0;
};

// What the module offers.
class Library {
public:
    virtual ~Library() = default;
    virtual std::unique_ptr<World> MakeWorld(const WorldSettings& settings) = 0;
    virtual std::unique_ptr<Box> MakeBox(const glm::vec3& half, float margin) = 0;
    virtual std::unique_ptr<Sphere> MakeSphere(float radius) = 0;
    // Whole triangles only: three indices each, all within the vertices.
    virtual std::unique_ptr<Triangles> MakeTriangles(const glm::vec3* vertices, int vertexCount,
                                                     const int* indices, int indexCount) = 0;
    virtual std::unique_ptr<ScaledMesh> MakeScaledMesh(Triangles& triangles, const glm::vec3& scale) = 0;
    virtual std::unique_ptr<Fixed> MakeFixed(void* owner) = 0;
    virtual std::unique_ptr<Body> MakeBody(void* owner) = 0;
};

// The module, loaded on the first call; none, with why ("cannot load the module ..."),
// when it cannot be loaded.
Library* LoadLibrary(std::string& why);

}  // namespace retablo::physics_backend
