// The physics world's module on Bullet (platform/physics/PhysicsBackend.h): shapes, static
// objects, rigid bodies and the discrete dynamics world that steps them, and the ray cast
// that meets boxes and spheres exactly.
#include "platform/engine/Module.h"
#include "platform/physics/PhysicsBackend.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>

namespace retablo::physics_backend {
namespace {

btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Bullet's constructor takes the parts as x, y, z, w, while glm::quat takes w first, so the order
// differs between this and its inverse below. Mixing them up still compiles and gives a wrong
// rotation.
btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat FromBt(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }

// Bodies carry a user index of 1; static objects 0.
constexpr int kBodyIndex = 1;

// Contacts blend friction and bounciness by the mean, where Bullet's default multiplies: surfaces
// of 0.2 and 0.6 meet at 0.4, not 0.12.
btScalar Average(btScalar a, btScalar b) { return (a + b) / 2; }
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return Average(a->getFriction(), b->getFriction());
}
btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return Average(a->getRestitution(), b->getRestitution());
}
// The larger value wins, so rolling friction on one side is enough. FixedObject sets none, and a
// mean would halve a body's value against static objects.
btScalar CombinedRollingFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return std::max(a->getRollingFriction(), b->getRollingFriction());
}

// What a body without children has: it falls and is pushed, but meets nothing.
btCollisionShape* EmptyShape() {
    // One instance shared by every childless body and never deleted, because bodies hold a bare
    // pointer to it.
    static auto* shape = new btEmptyShape();
    return shape;
}

// Every shape made here is also one of these.
class BtShape {
public:
    virtual btCollisionShape& bt() = 0;

protected:
    // Protected and not virtual, so a shape can't be deleted through this side interface, only
    // through its own type or its public base.
    ~BtShape() = default;
};
// A cast across from the public interface to the Bullet side. It throws std::bad_cast for a shape
// that doesn't also derive from BtShape.
btCollisionShape& BtOf(Shape& s) { return dynamic_cast<BtShape&>(s).bt(); }

class BoxShape final : public Box, public BtShape {
public:
    BoxShape(const glm::vec3& half, float margin) : shape_(ToBt(half)) { Resize(half, margin); }
    void Resize(const glm::vec3& half, float margin) override {
        // The margin goes first: btBoxShape::setMargin rewrites the stored dimensions to keep the
        // old outer size, so setting it after the next line would spoil them.
        shape_.setMargin(margin);
        // Bullet stores the core of the box and adds the margin back. A half extent of 0.5 with a
        // margin of 0.04 stores 0.46, and getHalfExtentsWithMargin, which the ray cast reads,
        // gives 0.5 again.
        shape_.setImplicitShapeDimensions(ToBt(half - glm::vec3(margin)));
    }
    btCollisionShape& bt() override { return shape_; }

private:
    btBoxShape shape_;
};

class SphereShape final : public Sphere, public BtShape {
public:
    explicit SphereShape(float radius) : shape_(radius) {}
    void Resize(float radius) override { shape_.setUnscaledRadius(radius); }
    btCollisionShape& bt() override { return shape_; }

private:
    btSphereShape shape_;
};

class TriangleTree final : public Triangles {
public:
    // Bullet keeps pointers to the vertices and indices rather than copies, so both arrays must
    // outlive this object and stay unchanged. Each triangle takes three ints; there must be at
    // least one vertex, since the first one's address is taken. The bounding tree is built here,
    // once.
    TriangleTree(const glm::vec3* vertices, int vertexCount, const int* indices, int indexCount)
        : array_(indexCount / 3, const_cast<int*>(indices), static_cast<int>(3 * sizeof(int)), vertexCount,
                 const_cast<float*>(&vertices[0].x), static_cast<int>(sizeof(glm::vec3))),
          shape_(&array_, true) {}
    btBvhTriangleMeshShape& shape() { return shape_; }

private:
    // Declared before the shape, which reads it while building its tree in the constructor.
    btTriangleIndexVertexArray array_;
    btBvhTriangleMeshShape shape_;
};

class ScaledMeshShape final : public ScaledMesh, public BtShape {
public:
    // Refers to the tree's shape without copying it, so several scales can share one tree, and the
    // tree must outlive them all.
    ScaledMeshShape(TriangleTree& tree, const glm::vec3& scale) : shape_(&tree.shape(), ToBt(scale)) {}
    void Rescale(const glm::vec3& scale) override { shape_.setLocalScaling(ToBt(scale)); }
    btCollisionShape& bt() override { return shape_; }

private:
    btScaledBvhTriangleMeshShape shape_;
};

class BulletWorld;

class FixedObject final : public Fixed {
public:
    explicit FixedObject(void* owner) {
        object_.setUserPointer(owner);
        // NearestHit reads this index to tell static objects from bodies.
        object_.setUserIndex(0);
    }
    ~FixedObject() override;
    void SetShape(Shape& shape) override { object_.setCollisionShape(&BtOf(shape)); }
    void SetSurface(float friction, float bounciness) override {
        object_.setFriction(friction);
        object_.setRestitution(bounciness);
    }
    void SetPose(const Pose& pose) override;

    btCollisionObject object_;
    // Set by BulletWorld::Add and cleared by Remove; null while in no world. The destructor calls
    // back through it, so a world must outlive whatever is still added to it.
    BulletWorld* world_ = nullptr;
};

class BulletBody final : public Body {
public:
    // The body starts with the empty shape, mass 1 and unit inertia; children count only once
    // Rebuild and SetMass have run. It has no motion state, so poses are read and written directly
    // on the body.
    explicit BulletBody(void* owner) : compound_(true, 1), body_(1.f, nullptr, EmptyShape(), btVector3(1, 1, 1)) {
        // Without this flag, adding the body to a world would overwrite the gravity given by
        // SetGravity with the world's, which is zero here.
        body_.setFlags(body_.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body_.setUserPointer(owner);
        body_.setUserIndex(kBodyIndex);
    }
    ~BulletBody() override;

    void AddChild(Shape& shape, const Pose& local) override { compound_.addChildShape(ToBt(local), &BtOf(shape)); }
    // Bullet moves the last child into the freed slot: removing 0 from children 0, 1, 2 leaves the
    // former 2 at index 0. Callers that keep indices, or match them with a ray hit's child, must
    // follow the same swap.
    void RemoveChild(int index) override { compound_.removeChildShapeByIndex(index); }
    void MoveChild(int index, const Pose& local) override { compound_.updateChildTransform(index, ToBt(local), true); }

    // Call after the children change: chooses the shape Bullet collides with, sets the kinematic
    // or dynamic state, and refreshes the values that smallestHalfExtent and convex return.
    void Rebuild(bool kinematic) override {
        btCollisionShape* shape = &compound_;
        const int n = compound_.getNumChildShapes();
        if (n == 0) {
            shape = EmptyShape();
        } else if (n == 1) {
            const btTransform& local = compound_.getChildTransform(0);
            // A lone child exactly at the body's origin and unrotated is used directly, which
            // avoids the compound's overhead and lets a convex child count as convex; a compound
            // never does. The comparison is exact, so the slightest offset keeps the compound.
            if (local.getOrigin().isZero() && local.getBasis() == btMatrix3x3::getIdentity())
                shape = compound_.getChildShape(0);
        }
        body_.setCollisionShape(shape);
        if (kinematic) {
            body_.setCollisionFlags(body_.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // A kinematic body is moved from outside, so it must not fall asleep.
            body_.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            body_.setCollisionFlags(body_.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            // Forced because plain setActivationState leaves DISABLE_DEACTIVATION in place, and a
            // body that had been kinematic would never sleep again.
            body_.forceActivationState(ACTIVE_TAG);
            body_.setDeactivationTime(0);
        }
        half_ = 0;
        if (n > 0) {
            btVector3 lo, hi;
            compound_.getAabb(btTransform::getIdentity(), lo, hi);
            // Half the size of the box around all children in the body's frame. Children spanning
            // 4 x 2 x 1 give halves of 2, 1 and 0.5, so the result is 0.5; without children it
            // stays 0.
            const btVector3 h = (hi - lo) * 0.5f;
            half_ = std::max(0.f, std::min({h.x(), h.y(), h.z()}));
        }
        convex_ = shape->isConvex();
    }
    float smallestHalfExtent() const override { return half_; }
    bool convex() const override { return convex_; }

    // Inertia is worked out from the children present at the time of the call, so call it again
    // when they change. Zero mass makes the body static to Bullet.
    void SetMass(float mass) override {
        if (mass == 0) {
            body_.setMassProps(0, btVector3(0, 0, 0));
        } else {
            // Stands for a body without children, which has no shape to compute from: mass 2 gives
            // an inertia of 2 about each axis.
            btVector3 inertia(mass, mass, mass);
            const int n = compound_.getNumChildShapes();
            if (n == 1)
                compound_.getChildShape(0)->calculateLocalInertia(mass, inertia);
            else if (n > 1)
                compound_.calculateLocalInertia(mass, inertia);
            body_.setMassProps(mass, inertia);
        }
        // setMassProps changes only the local inertia. Push uses the world-space inverse, which
        // would stay out of date until refreshed here.
        body_.updateInertiaTensor();
    }
    // The body is swept when it moves farther than `reach` in one step. With a reach of 0.1 and
    // steps of 1/60 s, a speed of 9 covers 0.15 and is swept, while 5 covers 0.083 and isn't. Zero
    // turns sweeping off.
    void SetSweep(float reach) override {
        body_.setCcdMotionThreshold(reach);
        body_.setCcdSweptSphereRadius(reach);
    }
    void SetRollingFriction(float friction) override { body_.setRollingFriction(friction); }
    void SetDamping(float linear, float angular) override { body_.setDamping(linear, angular); }
    void SetGravity(const glm::vec3& gravity) override { body_.setGravity(ToBt(gravity)); }
    void SetSurface(float friction, float bounciness) override {
        body_.setFriction(friction);
        body_.setRestitution(bounciness);
    }

    glm::vec3 velocity() const override { return FromBt(body_.getLinearVelocity()); }
    void SetVelocity(const glm::vec3& v) override { body_.setLinearVelocity(ToBt(v)); }
    glm::vec3 angularVelocity() const override { return FromBt(body_.getAngularVelocity()); }
    void SetAngularVelocity(const glm::vec3& w) override { body_.setAngularVelocity(ToBt(w)); }
    void Push(const glm::vec3& linear, const glm::vec3& linearDirect, const glm::vec3& angular,
              const glm::vec3& angularDirect) override {
        // The plain terms are impulses, divided by mass or inertia; the direct terms change
        // velocity whatever the mass. At mass 2, a linear of 4 and a direct of 1 add 3. At zero
        // mass the inverse is 0 and only the direct terms act.
        const float inverseMass = body_.getInvMass();
        body_.setLinearVelocity(body_.getLinearVelocity() + ToBt(linear * inverseMass + linearDirect));
        body_.setAngularVelocity(body_.getAngularVelocity() + body_.getInvInertiaTensorWorld() * ToBt(angular) +
                                 ToBt(angularDirect));
        // A sleeping body isn't integrated, so the new velocity would have no effect until
        // something else woke it. SetVelocity doesn't do this.
        body_.activate(true);
    }

    bool active() const override { return body_.isActive(); }
    void Activate() override { body_.activate(true); }

    Pose pose() const override {
        const btTransform& t = body_.getWorldTransform();
        return {FromBt(t.getOrigin()), FromBt(t.getRotation())};
    }
    void SetPose(const Pose& pose, bool kinematic) override;

    btCompoundShape compound_;
    btRigidBody body_;
    BulletWorld* world_ = nullptr;
    float half_ = 0;
    bool convex_ = false;
};

// Where a ray (origin, unit direction) enters a box of these half extents placed at `t`,
// within `limit`; none from inside.
bool EnterBox(const btTransform& t, const btVector3& half, const btVector3& origin, const btVector3& dir,
              btScalar limit, btScalar& at, btVector3& normal) {
    // Brings the ray into the box's frame, where its faces line up with the axes. A rotation's
    // transpose is its inverse and keeps lengths, so distances found here hold in the world too.
    const btVector3 o = t.invXform(origin), d = t.getBasis().transpose() * dir;
    // Narrows the stretch of ray that lies between each pair of faces. For half extents of 1, an
    // origin of (-5, 0, 0) and direction +x, the x faces give 4 and 6, so the ray enters at 4.
    // Starting `exit` at the limit makes a box beyond it fail the enter > exit test.
    btScalar enter = -BT_LARGE_FLOAT, exit = limit;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces: dividing would give infinities or NaN, and the ray
        // either stays between them throughout or misses.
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
    // A negative entry means the origin is inside the box or the box lies behind it.
    if (axis < 0 || enter < 0) return false;
    btVector3 n(0, 0, 0);
    // The face entered last is the one hit, and its normal points against the ray.
    n[axis] = d[axis] > 0 ? -1 : 1;
    at = enter;
    normal = t.getBasis() * n;
    return true;
}

bool EnterSphere(const btVector3& centre, btScalar r, const btVector3& origin, const btVector3& dir,
                 btScalar limit, btScalar& at, btVector3& normal) {
    const btVector3 m = origin - centre;
    // The quadratic for a unit direction, with the factor 2 taken out of b. With radius 1 at the
    // world origin and a ray from (-5, 0, 0) along +x, b = -5, c = 24 and disc = 1, so t = 5 - 1 =
    // 4.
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
    // The direction must be a unit vector and the length above zero, since distances become
    // fractions by dividing by it.
    btVector3 origin, dir;
    btScalar length;
    RayHit hit;
    bool met = false;

    NearestHit(const btVector3& o, const btVector3& d, btScalar l) : origin(o), dir(d), length(l) {}

    void Offer(void* owner, bool body, int child, const btCollisionShape* shape, const btTransform& t) {
        btScalar at;
        btVector3 n;
        // Only the part of the ray up to the nearest hit so far is tried. On a length of 10, a hit
        // at 4 sets the fraction to 0.4, and the next shape must be entered within 4.
        const btScalar limit = m_closestHitFraction * length;
        bool entered = false;
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE)
            entered = EnterBox(t, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), origin, dir,
                               limit, at, n);
        else if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
            entered = EnterSphere(t.getOrigin(), static_cast<const btSphereShape*>(shape)->getRadius(), origin, dir,
                                  limit, at, n);
        if (!entered) return;
        // Bullet's own tests read this same field, so an exact hit also shortens the search
        // through meshes tested later.
        m_closestHitFraction = at / length;
        hit = {owner, body, child, m_closestHitFraction, FromBt(n)};
        met = true;
    }

    // Bullet asks this for each object whose bounds the ray may meet, and tests the object itself
    // only on true. The exact tests run here as a side effect, hence the const_cast; Raycast's
    // callback object isn't const, so writing through it is allowed.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!RayResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* self = const_cast<NearestHit*>(this);
        const btCollisionShape* shape = o->getCollisionShape();
        if (o->getUserIndex() == kBodyIndex) {
            if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
                auto* compound = static_cast<const btCompoundShape*>(shape);
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    self->Offer(o->getUserPointer(), true, i, compound->getChildShape(i),
                                o->getWorldTransform() * compound->getChildTransform(i));
            } else {
                // Rebuild may have put the lone child in place of the compound; index 0 is still
                // that child's index.
                self->Offer(o->getUserPointer(), true, 0, shape, o->getWorldTransform());
            }
            // Bodies don't go on to Bullet's test, so a child that is neither box nor sphere is
            // not met by rays.
            return false;
        }
        const int type = shape->getShapeType();
        if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE) {
            self->Offer(o->getUserPointer(), false, 0, shape, o->getWorldTransform());
            return false;
        }
        return true;
    }

    // Reached only for objects that needsCollision let through, which are static, so the hit is
    // reported with no body and child 0.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hit = {m_collisionObject->getUserPointer(), false, 0, r.m_hitFraction, FromBt(n)};
        met = true;
        // Bullet takes the returned fraction as the new limit for the rest of the object being
        // tested.
        return r.m_hitFraction;
    }
};

// Bullet keeps contacts and pair algorithms in pools made whole when a world is made, 4,096
// of each by default: 4.4 MB written through at once, a thousand page faults for each world
// a scene makes. The app's scenes hold a few dozen bodies; past the pools' size Bullet takes
// what it needs from the heap, so a larger scene still runs as before.
btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

class BulletWorld final : public World {
public:
    explicit BulletWorld(const WorldSettings& settings)
        : config_(PoolSizes()), dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
        // These callbacks are globals of Bullet, shared by every world in the process; each new
        // world sets the same functions again.
        gCalculateCombinedFrictionCallback = &CombinedFriction;
        gCalculateCombinedRestitutionCallback = &CombinedRestitution;
        gCalculateCombinedRollingFrictionCallback = &CombinedRollingFriction;
        world_.setGravity(btVector3(0, 0, 0));  // each body takes its own
        world_.getSolverInfo().m_numIterations = std::max(1, settings.solverIterations);
        world_.getSimulationIslandManager()->setSplitIslands(settings.splitIslands);
        // The solver stops before its last iteration once the remaining error falls to this value.
        // At 0 it stops early only when no error is left.
        world_.getSolverInfo().m_leastSquaresResidualThreshold = std::max(0.f, settings.residualThreshold);
    }

    void Add(Fixed& f) override {
        auto& o = static_cast<FixedObject&>(f);
        // An object belongs to one world at a time. Adding it again, even to another world, does
        // nothing until it is removed from the first.
        if (o.world_) return;
        // Static objects are masked from each other, so no pairs are made between things that
        // can't move.
        world_.addCollisionObject(&o.object_, btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        o.world_ = this;
    }
    void Remove(Fixed& f) override {
        auto& o = static_cast<FixedObject&>(f);
        if (o.world_ != this) return;
        world_.removeCollisionObject(&o.object_);
        o.world_ = nullptr;
    }
    void Add(Body& b) override {
        auto& body = static_cast<BulletBody&>(b);
        if (body.world_) return;
        // Bullet picks the collision group from the body's state at this moment: static and
        // kinematic bodies join the static group. Set the mass and call Rebuild first, and remove
        // and add again if that state changes.
        world_.addRigidBody(&body.body_);
        body.world_ = this;
    }
    void Remove(Body& b) override {
        auto& body = static_cast<BulletBody&>(b);
        if (body.world_ != this) return;
        world_.removeRigidBody(&body.body_);
        body.world_ = nullptr;
    }

    void Step(float dt, int parts) override {
        // Zero substeps makes Bullet advance by exactly the time given, without its fixed-step
        // clock or interpolation. A dt of 1/30 in 2 parts is two steps of 1/60; zero parts does
        // nothing.
        for (int i = 0; i < parts; ++i) world_.stepSimulation(dt / static_cast<float>(parts), 0);
    }

    bool Bounds(glm::vec3& lo, glm::vec3& hi) const override {
        // With no objects there are no meaningful bounds, and `lo` and `hi` are left as they were.
        // Otherwise they come from the broadphase tree, which may be looser than the shapes.
        if (world_.getNumCollisionObjects() == 0) return false;
        btVector3 a, b;
        broadphase_.getBroadphaseAabb(a, b);
        lo = FromBt(a);
        hi = FromBt(b);
        return true;
    }

    // `dir` must be a unit vector. The hit's fraction times `length` is the distance; on a miss
    // `hit` is left untouched.
    bool Raycast(const glm::vec3& from, const glm::vec3& dir, float length, RayHit& hit) override {
        NearestHit cb(ToBt(from), ToBt(dir), length);
        world_.rayTest(ToBt(from), ToBt(from + dir * length), cb);
        if (!cb.met) return false;
        hit = cb.hit;
        return true;
    }

    // Rays find objects through their broadphase bounds, so one moved between steps would be
    // looked for in its old place without this.
    void Refresh(btCollisionObject& o) { world_.updateSingleAabb(&o); }

private:
    // Order matters: each member is built before those that take its address, and the world, which
    // uses them all, is destroyed first.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
};

FixedObject::~FixedObject() {
    if (world_) world_->Remove(*this);
}

void FixedObject::SetPose(const Pose& pose) {
    object_.setWorldTransform(ToBt(pose));
    if (world_) world_->Refresh(object_);
}

BulletBody::~BulletBody() {
    if (world_) world_->Remove(*this);
}

void BulletBody::SetPose(const Pose& pose, bool kinematic) {
    const btTransform where = ToBt(pose);
    body_.setWorldTransform(where);
    // A kinematic body's velocity comes from its last two placements; a dynamic body put
    // somewhere is there at once.
    if (!kinematic) {
        // Bullet derives a kinematic body's velocity from the gap between this transform and the
        // world one: 0.1 over 1/60 s is a speed of 6. Writing it for a kinematic body would make
        // that speed 0, so only dynamic bodies get it.
        body_.setInterpolationWorldTransform(where);
        body_.activate(true);
    }
    if (world_) world_->Refresh(body_);
}

class BulletLibrary final : public Library {
public:
    std::unique_ptr<World> MakeWorld(const WorldSettings& settings) override {
        return std::make_unique<BulletWorld>(settings);
    }
    std::unique_ptr<Box> MakeBox(const glm::vec3& half, float margin) override {
        return std::make_unique<BoxShape>(half, margin);
    }
    std::unique_ptr<Sphere> MakeSphere(float radius) override { return std::make_unique<SphereShape>(radius); }
    std::unique_ptr<Triangles> MakeTriangles(const glm::vec3* vertices, int vertexCount, const int* indices,
                                             int indexCount) override {
        return std::make_unique<TriangleTree>(vertices, vertexCount, indices, indexCount);
    }
    std::unique_ptr<ScaledMesh> MakeScaledMesh(Triangles& triangles, const glm::vec3& scale) override {
        // The cast is unchecked: the triangles must come from this library's MakeTriangles, and
        // must outlive the scaled mesh.
        return std::make_unique<ScaledMeshShape>(static_cast<TriangleTree&>(triangles), scale);
    }
    std::unique_ptr<Fixed> MakeFixed(void* owner) override { return std::make_unique<FixedObject>(owner); }
    std::unique_ptr<Body> MakeBody(void* owner) override { return std::make_unique<BulletBody>(owner); }
};

}  // namespace
}  // namespace retablo::physics_backend

// The module's entry point. A caller built against another interface version gets null instead of
// an object whose virtual methods may not match.
extern "C" RETABLO_MODULE_EXPORT retablo::physics_backend::Library* retablo_bullet_module(int version) {
    if (version != retablo::physics_backend::kVersion) return nullptr;
    // Made on the first matching call and shared by later ones; the module owns it, so callers
    // must not delete it.
    static retablo::physics_backend::BulletLibrary library;
    return &library;
}
