#pragma once
// The physics world behind Physics.h, Collider.h and Rigidbody.h; used by those classes
// only. The simulation itself is the physics module's (PhysicsBackend.h).
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsBackend.h"
#include "platform/physics/Rigidbody.h"

#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <vector>

namespace retablo::physics_detail {

class World {
public:
    // Made on first use and again after Physics::Reset. Making the first one loads the
    // physics module; a world without it (an error line says why, once) holds colliders
    // and bodies that nothing moves and no ray meets.
    static World& Get();
    static void Reset();
    ~World();

    void Add(Collider& c);
    void Remove(Collider& c);
    void Add(Rigidbody& b);
    void Remove(Rigidbody& b);

    // Colliders and bodies to their objects' placements.
    void Sync();
    void Step(float dt);
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance);

    physics_backend::World& backend() { return *world_; }
    // The nearest body in the world on the object or above it.
    static Rigidbody* BodyFor(const GameObject& g);
    glm::vec3 gravity{0, -9.81f, 0};

private:
    World();
    void Subscribe();
    void SyncCollider(Collider& c);
    void Unplace(Collider& c);
    void SyncBody(Rigidbody& b);
    void WakeAll();

    physics_backend::Library* library_ = nullptr;
    std::unique_ptr<physics_backend::World> world_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    Event<>::Id step_ = 0;
    bool staticsMoved_ = false;
};

}  // namespace retablo::physics_detail
