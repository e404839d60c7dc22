#pragma once
// 2D physics: box colliders, the point and ray queries, and rigid bodies.
//
// The 2D world is the x-y plane of world space; z does not count. A box collider is its
// object's box turned with the object about z and scaled by its world scale. The world has
// no gravity: its bodies are screen objects that move only when told to.
//
// Bodies step with the physics world (Engine::onPhysicsStep), after every behaviour's
// FixedUpdate: a body told to move to a position gets there at its next physics step;
// otherwise it moves by its velocity times the physics step's length.
#include "platform/engine/Color.h"
#include "platform/engine/Engine.h"

#include <glm/vec2.hpp>

namespace retablo {

class Collider2D : public Behaviour {
public:
    // Whether the collider contains the point (world x and y).
    virtual bool OverlapPoint(glm::vec2 point) const = 0;
    // Where along the segment from `from` to `to` (0 to 1) it first touches the collider;
    // 0 when `from` is inside. False when it misses.
    virtual bool Intersect(glm::vec2 from, glm::vec2 to, float& fraction) const = 0;
};

class BoxCollider2D : public Collider2D {
public:
    glm::vec2 size{1, 1};
    glm::vec2 offset{0, 0};

    bool OverlapPoint(glm::vec2 point) const override;
    bool Intersect(glm::vec2 from, glm::vec2 to, float& fraction) const override;

private:
    // The point in the box's own frame: centred, unturned and unscaled.
    glm::vec2 ToBox(glm::vec2 world) const;
};

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    glm::vec2 point{0, 0};
    float distance = 0;
    explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
public:
    // The first collider, in hierarchy order, that contains the point; only enabled colliders
    // on active objects count.
    static Collider2D* OverlapPoint(glm::vec2 point);
    // The nearest collider along the ray within `distance`. A ray of no length, or of no
    // direction, is a point query at its origin.
    static RaycastHit2D Raycast(glm::vec2 origin, glm::vec2 direction, float distance = 1e30f);
};

class Rigidbody2D : public Behaviour {
public:
    glm::vec2 velocity{0, 0};

    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& o) : Behaviour(o), velocity(o.velocity) {}
    ~Rigidbody2D() override;

    glm::vec2 position() const;
    // Takes effect at the next physics step; a later call before then replaces it.
    void MovePosition(glm::vec2 position);
    bool movePending() const { return moving_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Step();
    void Unsubscribe();
    bool moving_ = false;
    glm::vec2 target_{0, 0};
    Event<>::Id step_ = 0;
};

}  // namespace retablo
