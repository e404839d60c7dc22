#include "platform/physics/Physics.h"

#include "platform/engine/Reset.h"
#include "platform/engine/Time.h"
#include "platform/physics/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace retablo {

using physics_detail::FromBt;
using physics_detail::ToBt;
using physics_detail::World;

namespace physics_detail {
namespace {

World*& Instance() {
    // Never destroyed at exit: scene objects that outlive it would reach into it.
    static World* world = nullptr;
    return world;
}

const bool kResets = RegisterReset(Service::Physics, &Physics::Reset);

// Bodies carry a user index of 1 and point at their Rigidbody; static objects at their
// Collider.
constexpr int kBodyIndex = 1;
// The most parts a step is split into for fast bodies.
constexpr int kMostParts = 4;

btScalar Average(btScalar a, btScalar b) { return (a + b) / 2; }
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return Average(a->getFriction(), b->getFriction());
}
btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return Average(a->getRestitution(), b->getRestitution());
}
btScalar CombinedRollingFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return std::max(a->getRollingFriction(), b->getRollingFriction());
}

// An object's world position, rotation and scale in one walk down from its root, as the
// transform computes each of them (it walks the parents once for each).
struct Placement {
    glm::vec3 position{0, 0, 0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1, 1, 1};
};
Placement WorldPlacement(const Transform& t) {
    constexpr int kDeepest = 64;
    const Transform* chain[kDeepest];
    int n = 0;
    for (const Transform* p = &t; p; p = p->parent()) {
        if (n == kDeepest) return {t.position(), t.rotation(), t.lossyScale()};
        chain[n++] = p;
    }
    Placement w{chain[n - 1]->localPosition(), chain[n - 1]->localRotation(), chain[n - 1]->localScale()};
    for (int i = n - 2; i >= 0; --i) {
        const Transform& c = *chain[i];
        w.position = w.position + w.rotation * (w.scale * c.localPosition());
        w.rotation = glm::normalize(w.rotation * c.localRotation());
        w.scale = w.scale * c.localScale();
    }
    return w;
}

bool SamePose(const glm::vec3& p, const glm::quat& q, const glm::vec3& p2, const glm::quat& q2) {
    return p == p2 && q == q2;
}

// Where a collider's shape sits in its body's frame: through the local placements from the
// collider's object up to the body's, so that it reads the same every step while the body
// moves.
void PlaceInBody(const Collider& c, const GameObject& bodyObject, const glm::vec3& center, glm::vec3& position,
                 glm::quat& rotation) {
    glm::vec3 p = center;
    glm::quat r{1, 0, 0, 0};
    for (const GameObject* g = &c.gameObject(); g && g != &bodyObject; g = g->parent()) {
        const Transform& t = g->transform();
        p = t.localPosition() + t.localRotation() * (t.localScale() * p);
        r = t.localRotation() * r;
    }
    position = bodyObject.transform().lossyScale() * p;
    rotation = r;
}

}  // namespace

World& World::Get() {
    World*& w = Instance();
    if (!w) w = new World();
    return *w;
}

void World::Reset() {
    World*& w = Instance();
    delete w;
    w = nullptr;
}

World::World()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get())) {
    gCalculateCombinedFrictionCallback = &CombinedFriction;
    gCalculateCombinedRestitutionCallback = &CombinedRestitution;
    gCalculateCombinedRollingFrictionCallback = &CombinedRollingFriction;
    world_->setGravity(btVector3(0, 0, 0));  // each body takes its own (useGravity)
}

World::~World() {
    // Whatever still stands (only at a reset that found objects alive) leaves first.
    while (!colliders_.empty()) Remove(*colliders_.back());
    while (!bodies_.empty()) Remove(*bodies_.back());
    if (step_) Engine::Instance().onPhysicsStep.Remove(step_);
}

void World::Subscribe() {
    if (step_) return;
    step_ = Engine::Instance().onPhysicsStep.Add([this] { Step(static_cast<float>(Time::fixedDeltaTime())); });
}

void World::Add(Collider& c) {
    if (c.inWorld_) return;
    c.inWorld_ = true;
    c.placedOnce_ = false;
    colliders_.push_back(&c);
    Subscribe();
}

void World::Unplace(Collider& c) {
    if (c.body_) {
        c.body_->Detach(c);
    } else if (c.placed_ && c.object_) {
        world_->removeCollisionObject(c.object_.get());
    }
    c.placed_ = nullptr;
    c.placedOnce_ = false;
    c.Unplaced();
}

void World::Remove(Collider& c) {
    if (!c.inWorld_) return;
    const bool wasStatic = c.placed_ && !c.body_;
    Unplace(c);
    c.inWorld_ = false;
    std::erase(colliders_, &c);
    if (wasStatic) staticsMoved_ = true;
}

void World::Add(Rigidbody& b) {
    if (b.inWorld_) return;
    b.inWorld_ = true;
    b.placedOnce_ = false;
    b.appliedKind_ = -1;  // added to Bullet by the first sync, as what it is then
    bodies_.push_back(&b);
    Subscribe();
}

void World::Remove(Rigidbody& b) {
    if (!b.inWorld_) return;
    while (!b.colliders_.empty()) {
        Collider& c = *b.colliders_.back();
        b.Detach(c);
        c.placed_ = nullptr;
        c.placedOnce_ = false;
        c.Unplaced();
    }
    if (b.appliedKind_ >= 0) world_->removeRigidBody(b.body_.get());
    b.appliedKind_ = -1;
    b.inWorld_ = false;
    std::erase(bodies_, &b);
}

void World::AddStatic(btCollisionObject& o) {
    world_->addCollisionObject(&o, btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
}

void World::AddBody(btRigidBody& b) { world_->addRigidBody(&b); }

Rigidbody* World::BodyFor(const GameObject& object) {
    for (const GameObject* g = &object; g; g = g->parent())
        for (auto& component : g->components())
            if (auto* r = dynamic_cast<Rigidbody*>(component.get()); r && r->inWorld_) return r;
    return nullptr;
}

void World::SyncCollider(Collider& c) {
    Rigidbody* body = c.Attachable() && !bodies_.empty() ? BodyFor(c.gameObject()) : nullptr;

    const Placement world = WorldPlacement(c.gameObject().transform());
    const glm::vec3 scale = world.scale;
    bool reshaped = false;
    btCollisionShape* shape = c.Shape(scale, reshaped);
    if (c.placed_ && (c.body_ != body || shape != c.placed_)) {
        if (!c.body_) staticsMoved_ = true;
        Unplace(c);
    }
    if (!shape) return;

    glm::vec3 position;
    glm::quat rotation;
    if (body) {
        PlaceInBody(c, body->gameObject(), c.Center(), position, rotation);
        const btTransform local(ToBt(rotation), ToBt(position));
        if (!c.placed_) {
            body->Attach(c, shape, local);
        } else if (reshaped || !SamePose(position, rotation, c.position_, c.rotation_)) {
            body->compound_->updateChildTransform(c.child_, local, true);
            body->shapeChanged_ = true;
        }
    } else {
        position = world.position + world.rotation * (scale * c.Center());
        rotation = world.rotation;
        const bool moved = !c.placedOnce_ || !SamePose(position, rotation, c.position_, c.rotation_);
        if (!c.object_) c.object_ = std::make_unique<btCollisionObject>();
        btCollisionObject& o = *c.object_;
        o.setFriction(c.friction);
        o.setRestitution(c.bounciness);
        if (moved || !c.placed_) o.setWorldTransform(btTransform(ToBt(rotation), ToBt(position)));
        if (!c.placed_) {
            o.setCollisionShape(shape);
            o.setUserPointer(&c);
            o.setUserIndex(0);
            AddStatic(o);
            c.placed_ = shape;
        } else if (moved || reshaped) {
            world_->updateSingleAabb(&o);
            staticsMoved_ = true;
        }
    }
    c.position_ = position;
    c.rotation_ = rotation;
    c.scale_ = scale;
    c.placedOnce_ = true;
}

void World::SyncBody(Rigidbody& b) {
    b.ApplySettings(*this);
    const Placement world = WorldPlacement(b.gameObject().transform());
    const glm::vec3 position = world.position;
    const glm::quat rotation = world.rotation;
    btRigidBody& body = *b.body_;
    if (!b.placedOnce_ || !SamePose(position, rotation, b.position_, b.rotation_)) {
        const btTransform where(ToBt(rotation), ToBt(position));
        body.setWorldTransform(where);
        // A kinematic body's velocity comes from its last two placements; a dynamic body
        // put somewhere is there at once.
        if (!b.isKinematic) {
            body.setInterpolationWorldTransform(where);
            body.activate(true);
        }
        world_->updateSingleAabb(&body);
        b.position_ = position;
        b.rotation_ = rotation;
        b.placedOnce_ = true;
    }
}

void World::Sync() {
    for (Collider* c : colliders_) SyncCollider(*c);
    for (Rigidbody* b : bodies_) SyncBody(*b);
    if (staticsMoved_) {
        staticsMoved_ = false;
        WakeAll();
    }
}

void World::WakeAll() {
    for (Rigidbody* b : bodies_)
        if (!b->isKinematic && b->appliedKind_ >= 0) b->body_->activate(true);
}

void World::Step(float dt) {
    // Without bodies nothing moves; colliders are brought up to date by the next ray cast.
    if (bodies_.empty() || dt <= 0) return;
    Sync();
    int parts = 1;
    for (Rigidbody* b : bodies_) {
        b->ApplyPending(dt);
        if (b->reach_ > 0 && b->appliedKind_ == 0 && b->body_->isActive()) {
            const float motion = (b->body_->getLinearVelocity().length() + glm::length(gravity) * dt) * dt;
            // Bounded before it becomes an int: a body flung fast enough makes motion infinite (or NaN).
            const float need = std::ceil(motion / b->reach_);
            parts = !(need < static_cast<float>(kMostParts)) ? kMostParts : std::max(parts, static_cast<int>(need));
        }
    }
    for (int i = 0; i < parts; ++i) world_->stepSimulation(dt / static_cast<float>(parts), 0);
    for (Rigidbody* b : bodies_) {
        if (b->isKinematic || b->appliedKind_ < 0) continue;
        btRigidBody& body = *b->body_;
        if (!body.isActive()) continue;
        Transform& t = b->gameObject().transform();
        const btTransform& where = body.getWorldTransform();
        t.SetPosition(FromBt(where.getOrigin()));
        t.SetRotation(glm::normalize(FromBt(where.getRotation())));
        // What the transform reads back, so the next sync sees it as unmoved.
        const Placement now = WorldPlacement(t);
        b->position_ = now.position;
        b->rotation_ = now.rotation;
    }
}

namespace {
// Where a ray (origin, unit direction) enters a box of these half extents placed at `t`,
// within `limit`; none from inside.
bool EnterBox(const btTransform& t, const btVector3& half, const btVector3& origin, const btVector3& dir,
              btScalar limit, btScalar& at, btVector3& normal) {
    const btVector3 o = t.invXform(origin), d = t.getBasis().transpose() * dir;
    btScalar enter = -BT_LARGE_FLOAT, exit = limit;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        btScalar t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > enter) {
            enter = t1;
            axis = i;
        }
        exit = std::min(exit, t2);
        if (enter > exit) return false;
    }
    if (axis < 0 || enter < 0) return false;
    btVector3 n(0, 0, 0);
    n[axis] = d[axis] > 0 ? -1 : 1;
    at = enter;
    normal = t.getBasis() * n;
    return true;
}

bool EnterSphere(const btVector3& centre, btScalar r, const btVector3& origin, const btVector3& dir,
                 btScalar limit, btScalar& at, btVector3& normal) {
    const btVector3 m = origin - centre;
    const btScalar b = m.dot(dir), c = m.length2() - r * r;
    if (c < 0) return false;  // from inside
    const btScalar disc = b * b - c;
    if (disc < 0) return false;
    const btScalar t = -b - std::sqrt(disc);
    if (t < 0 || t > limit) return false;
    at = t;
    normal = (origin + dir * t - centre) / r;
    return true;
}

// The nearest hit. Boxes and spheres are met exactly here, as Bullet's broadphase offers
// them (its own convex casts stop short by millimetres); meshes are left to Bullet's
// triangle test, which takes only hits nearer than the nearest so far.
struct NearestHit : btCollisionWorld::RayResultCallback {
    btVector3 origin, dir;
    btScalar length;
    Collider* collider = nullptr;
    btVector3 normal{0, 0, 0};

    NearestHit(const btVector3& o, const btVector3& d, btScalar l) : origin(o), dir(d), length(l) {}

    void Offer(Collider* c, const btCollisionShape* shape, const btTransform& t) {
        btScalar at;
        btVector3 n;
        const btScalar limit = m_closestHitFraction * length;
        bool met = false;
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE)
            met = EnterBox(t, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), origin, dir, limit,
                           at, n);
        else if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
            met = EnterSphere(t.getOrigin(), static_cast<const btSphereShape*>(shape)->getRadius(), origin, dir,
                              limit, at, n);
        if (!met) return;
        m_closestHitFraction = at / length;
        collider = c;
        normal = n;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!RayResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* self = const_cast<NearestHit*>(this);
        if (o->getUserIndex() == kBodyIndex) {
            auto* body = static_cast<Rigidbody*>(o->getUserPointer());
            const btCollisionShape* shape = o->getCollisionShape();
            if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
                auto* compound = static_cast<const btCompoundShape*>(shape);
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    self->Offer(World::CollidersOf(*body)[static_cast<size_t>(i)], compound->getChildShape(i),
                                o->getWorldTransform() * compound->getChildTransform(i));
            } else if (!World::CollidersOf(*body).empty()) {
                self->Offer(World::CollidersOf(*body).front(), shape, o->getWorldTransform());
            }
            return false;
        }
        const int type = o->getCollisionShape()->getShapeType();
        if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE) {
            self->Offer(static_cast<Collider*>(o->getUserPointer()), o->getCollisionShape(), o->getWorldTransform());
            return false;
        }
        return true;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = static_cast<Collider*>(m_collisionObject->getUserPointer());
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};
}  // namespace

bool World::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    hit = {};
    Sync();
    const float length = glm::length(ray.direction);
    if (!(length > 0) || !(maxDistance > 0) || colliders_.empty()) return false;
    const glm::vec3 dir = ray.direction / length;

    // Bullet casts segments; an unlimited ray ends where it leaves everything there is, so
    // that the segment stays short enough for its fractions to be precise.
    btVector3 lo, hi;
    broadphase_->getBroadphaseAabb(lo, hi);
    float enter = 0, exit = maxDistance;
    for (int i = 0; i < 3; ++i) {
        const float a = lo[i] - 1, b = hi[i] + 1, o = ray.origin[i];
        if (dir[i] == 0) {
            if (o < a || o > b) return false;
            continue;
        }
        float t1 = (a - o) / dir[i], t2 = (b - o) / dir[i];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        exit = std::min(exit, t2);
        if (enter > exit) return false;
    }
    const btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * exit);
    NearestHit cb(ToBt(ray.origin), ToBt(dir), exit);
    world_->rayTest(from, to, cb);
    Collider* collider = cb.collider;
    if (!collider) return false;
    hit.collider = collider;
    hit.distance = cb.m_closestHitFraction * exit;
    hit.point = ray.origin + dir * hit.distance;
    glm::vec3 n = FromBt(cb.normal);
    if (glm::length(n) > 0) n = glm::normalize(n);
    if (glm::dot(n, dir) > 0) n = -n;
    hit.normal = n;
    return true;
}

}  // namespace physics_detail

GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? &collider->gameObject().transform() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    return World::Get().Raycast(ray, hit, maxDistance);
}

glm::vec3 Physics::gravity() { return World::Get().gravity; }
void Physics::SetGravity(const glm::vec3& g) { World::Get().gravity = g; }
void Physics::SyncTransforms() { World::Get().Sync(); }
void Physics::Reset() { World::Reset(); }

}  // namespace retablo
