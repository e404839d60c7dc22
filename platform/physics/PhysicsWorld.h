#pragma once
// The physics world behind Physics.h, Collider.h and Rigidbody.h; used by those classes
// only.
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <vector>

namespace retablo::physics_detail {

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat FromBt(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

class World {
public:
    // Made on first use and again after Physics::Reset.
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

    btDiscreteDynamicsWorld& bt() { return *world_; }
    // The nearest body in the world on the object or above it.
    static Rigidbody* BodyFor(const GameObject& g);
    // A body's colliders in the order of its compound shape's children.
    static const std::vector<Collider*>& CollidersOf(const Rigidbody& b) { return b.colliders_; }
    glm::vec3 gravity{0, -9.81f, 0};

    // Static colliders and bodies added to Bullet, with the filters they collide by.
    void AddStatic(btCollisionObject& o);
    void AddBody(btRigidBody& b);

private:
    World();
    void Subscribe();
    void SyncCollider(Collider& c);
    void Unplace(Collider& c);
    void SyncBody(Rigidbody& b);
    void WakeAll();

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    Event<>::Id step_ = 0;
    bool staticsMoved_ = false;
};

}  // namespace retablo::physics_detail
