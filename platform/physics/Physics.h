#pragma once
// 3D physics: ray casts into the world of colliders, gravity, and the fixed step.
//
// The world holds every enabled collider on an active object (Collider.h) and every
// enabled rigid body (Rigidbody.h). Colliders follow their objects: before each physics
// step and each ray cast, every collider takes its object's current world position,
// rotation and scale, so a moved, turned or scaled object is met where it now is. Bodies
// step with the physics world (Engine::onPhysicsStep, after every FixedUpdate), one step
// of Time::fixedDeltaTime() each, and write their poses back to their objects.
//
// Bullet does the work underneath; nothing of it shows through this interface.
#include "platform/engine/Ray.h"

#include <glm/vec3.hpp>

#include <limits>

namespace retablo {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

// How Rigidbody::AddForce applies a vector: as a force (newtons, over the next step, so it
// changes the velocity by force / mass × step), an acceleration (the same, ignoring mass),
// an impulse (newton seconds, at once: velocity += impulse / mass) or a velocity change.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0, 0, 0};
    // The surface's outward normal at the point, facing the ray.
    glm::vec3 normal{0, 0, 0};
    float distance = 0;

    // The collider's object and the body it belongs to, if any.
    GameObject* gameObject() const;
    Transform* transform() const;
    Rigidbody* rigidbody() const;
    explicit operator bool() const { return collider != nullptr; }
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest collider that the ray meets within `maxDistance` (no limit by default),
    // over every collider in the world. A ray that starts inside a collider does not meet
    // that collider. False, with `hit` left empty, when it meets none.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity);

    // (0, -9.81, 0) unless set.
    static glm::vec3 gravity();
    static void SetGravity(const glm::vec3& g);

    // Brings every collider and body to its object's current placement at once, as the
    // next step or ray cast would.
    static void SyncTransforms();

    // An empty world with the default gravity.
    static void Reset();
};

}  // namespace retablo
