#pragma once
// Rigid bodies (Physics.h): an object that the physics world moves.
//
// A body carries the box and sphere colliders on its object and below it (up to the next
// body) and moves, turns and collides as one. Each physics step it falls under gravity
// (when `useGravity`), takes the forces added since the last step, collides, and writes its
// pose back to its object's transform. Moving the object's transform yourself puts the body
// there at the next step. A kinematic body is not moved by the world: it follows its
// transform and pushes dynamic bodies out of its way.
//
// A body of one box or sphere centred on its object never passes through a collider between
// two steps, however fast: the world splits a step in up to four while such a body would
// move further than 0.9 of its smallest half extent, and beyond that sweeps its motion,
// stopping it where it meets something (without a bounce).
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace retablo {

namespace physics_detail {
class World;
}
namespace physics_backend {
class Body;
class Shape;
class World;
struct Pose;
}  // namespace physics_backend

class Rigidbody : public Behaviour {
public:
    float mass = 1;           // kilograms
    float drag = 0;           // per second, on the velocity
    float angularDrag = 0.05f;  // per second, on the angular velocity
    bool useGravity = true;
    bool isKinematic = false;

    Rigidbody();
    // A clone is made from the registered fields and moves as its original did.
    Rigidbody(const Rigidbody&) = delete;
    ~Rigidbody() override;

    // Metres per second, world space.
    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    // Radians per second about each world axis.
    glm::vec3 angularVelocity() const;
    void SetAngularVelocity(const glm::vec3& w);

    // Kept until the next physics step (ForceMode, Physics.h). A kinematic body ignores them.
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

    // A body at rest for a while sleeps until something touches, moves or pushes it.
    bool IsSleeping() const;
    void WakeUp();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class physics_detail::World;
    void Attach(Collider& c, physics_backend::Shape& shape, const physics_backend::Pose& local);
    void Detach(Collider& c);
    // Brings the simulated body in line with the fields, adding it to the world the first
    // time.
    void ApplySettings(physics_backend::World& world, const glm::vec3& gravity);
    void UpdateMass();
    // The forces and velocity changes added since the last step.
    void ApplyPending(float dt);

    // Made when it first enters a world that can simulate it; until then its velocities
    // wait here.
    std::unique_ptr<physics_backend::Body> body_;
    glm::vec3 velocity_{0, 0, 0}, angularVelocity_{0, 0, 0};
    std::vector<Collider*> colliders_;  // in the body's child order
    bool inWorld_ = false;
    bool shapeChanged_ = false;
    float reach_ = 0;  // how far it may move in one step without being swept
    // Added since the last step, by mode.
    glm::vec3 force_{0, 0, 0}, acceleration_{0, 0, 0}, impulse_{0, 0, 0}, deltaV_{0, 0, 0};
    glm::vec3 torque_{0, 0, 0}, angularAcceleration_{0, 0, 0}, angularImpulse_{0, 0, 0}, deltaW_{0, 0, 0};
    // The settings and the pose last given to the world.
    float appliedMass_ = -1, appliedDrag_ = -1, appliedAngularDrag_ = -1;
    int appliedKind_ = -1;  // -1 not in Bullet's world, 0 dynamic, 1 kinematic
    glm::vec3 appliedGravity_{0, 0, 0};
    float appliedFriction_ = -1, appliedBounciness_ = -1;
    glm::vec3 position_{0, 0, 0};
    glm::quat rotation_{1, 0, 0, 0};
    bool placedOnce_ = false;
};

}  // namespace retablo
