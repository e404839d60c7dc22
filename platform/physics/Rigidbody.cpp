/*
 * Keeps a component's plain fields and its Bullet body in line. Velocities are written to Bullet
 * at once, while changed fields, attached or detached colliders and added forces wait here until
 * ApplySettings and ApplyPending carry them over. The applied members remember what Bullet was
 * last given, so that only differences are sent. ApplySettings has to come first for a new body,
 * because ApplyPending discards what was added unless the body is already in Bullet's world as a
 * dynamic one.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/engine/Registry.h"
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

namespace retablo {

using physics_detail::FromBt;
using physics_detail::ToBt;
using physics_detail::World;

namespace {
// The floor for a dynamic body's mass: Bullet takes a mass of 0 to mean a body that cannot be
// moved.
constexpr float kLightest = 1e-7f;
// Rolling meets a resistance of this fraction of the contact force, at the body's radius,
// so that balls come to rest instead of rolling on for ever.
constexpr float kRollingResistance = 0.05f;

// What a body without colliders has: it falls and is pushed, but meets nothing.
btCollisionShape* EmptyShape() {
    // Shared by every body without colliders and never deleted, so it outlives them all.
    static auto* shape = new btEmptyShape();
    return shape;
}
}  // namespace

Rigidbody::Rigidbody()
    : compound_(std::make_unique<btCompoundShape>(true, 1)),
      body_(std::make_unique<btRigidBody>(1.f, nullptr, EmptyShape(), btVector3(1, 1, 1))) {
    // Without this flag Bullet would give the body the world's gravity on adding it, overriding
    // useGravity.
    body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body_->setUserPointer(this);
    body_->setUserIndex(1);
}

// The copy gets a Bullet body and compound of its own. Colliders, pending forces and the applied
// state stay behind, so it starts outside Bullet's world.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Rigidbody() {
    mass = o.mass;
    drag = o.drag;
    angularDrag = o.angularDrag;
    useGravity = o.useGravity;
    isKinematic = o.isKinematic;
    SetVelocity(o.velocity());
    SetAngularVelocity(o.angularVelocity());
}

Rigidbody::~Rigidbody() {
    if (inWorld_) World::Get().Remove(*this);
}

void Rigidbody::OnEnable() { World::Get().Add(*this); }
void Rigidbody::OnDisable() { World::Get().Remove(*this); }

glm::vec3 Rigidbody::velocity() const { return FromBt(body_->getLinearVelocity()); }
void Rigidbody::SetVelocity(const glm::vec3& v) {
    body_->setLinearVelocity(ToBt(v));
    // Bullet does not wake a sleeping body when its velocity is set. Setting zero leaves it
    // asleep.
    if (appliedKind_ == 0 && v != glm::vec3(0)) body_->activate(true);
}
glm::vec3 Rigidbody::angularVelocity() const { return FromBt(body_->getAngularVelocity()); }
void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    body_->setAngularVelocity(ToBt(w));
    if (appliedKind_ == 0 && w != glm::vec3(0)) body_->activate(true);
}

// Calls add up within each mode, and the modes stay apart because each is scaled differently in
// ApplyPending.
void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: force_ += f; break;
        case ForceMode::Acceleration: acceleration_ += f; break;
        case ForceMode::Impulse: impulse_ += f; break;
        case ForceMode::VelocityChange: deltaV_ += f; break;
    }
}

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: torque_ += t; break;
        case ForceMode::Acceleration: angularAcceleration_ += t; break;
        case ForceMode::Impulse: angularImpulse_ += t; break;
        case ForceMode::VelocityChange: deltaW_ += t; break;
    }
}

// A kinematic body, or one not yet given to Bullet, never counts as asleep.
bool Rigidbody::IsSleeping() const { return appliedKind_ == 0 && !body_->isActive(); }
void Rigidbody::WakeUp() {
    if (appliedKind_ == 0) body_->activate(true);
}

void Rigidbody::Attach(Collider& c, btCollisionShape* shape, const btTransform& local) {
    compound_->addChildShape(local, shape);
    c.body_ = this;
    // Taken before the push, so it is the index of the child just added: the third collider gets
    // 2.
    c.child_ = static_cast<int>(colliders_.size());
    c.placed_ = shape;
    colliders_.push_back(&c);
    shapeChanged_ = true;
}

void Rigidbody::Detach(Collider& c) {
    // The compound moves its last child into the gap; so does the list beside it.
    const int i = c.child_;
    compound_->removeChildShapeByIndex(i);
    Collider* last = colliders_.back();
    colliders_[static_cast<size_t>(i)] = last;
    // With colliders 0, 1 and 2, detaching 0 puts the last one at 0. When c is itself the last,
    // this writes to c, so its own index is cleared only afterwards.
    last->child_ = i;
    colliders_.pop_back();
    c.body_ = nullptr;
    c.child_ = -1;
    shapeChanged_ = true;
}

void Rigidbody::UpdateMass() {
    // The field's own value is remembered, not the raised one, or a mass of 0 would look changed
    // at every check.
    appliedMass_ = mass;
    if (isKinematic) {
        body_->setMassProps(0, btVector3(0, 0, 0));
    } else {
        const float m = std::max(mass, kLightest);
        btVector3 inertia(m, m, m);
        // A lone shape gives its own inertia, where the compound treats its bounds as a solid box:
        // a sphere of mass 1 and radius 1 has 0.4, its bounding box about 0.67. Without colliders
        // the inertia stays at m about each axis.
        if (colliders_.size() == 1)
            compound_->getChildShape(0)->calculateLocalInertia(m, inertia);
        else if (!colliders_.empty())
            compound_->calculateLocalInertia(m, inertia);
        body_->setMassProps(m, inertia);
    }
    // Refreshes the world-space inverse inertia that ApplyPending reads, which would otherwise be
    // stale until Bullet's next step.
    body_->updateInertiaTensor();
}

void Rigidbody::ApplySettings(World& world) {
    btRigidBody& body = *body_;
    const int kind = isKinematic ? 1 : 0;
    // Bullet settles a body's collision filters and its place among static or moving bodies on
    // adding, so a new kind or shape takes the body out and adds it again.
    if (kind != appliedKind_ || shapeChanged_) {
        if (appliedKind_ >= 0) world.bt().removeRigidBody(&body);
        // One collider centred on the body is the body's shape itself: Bullet sweeps only
        // convex shapes through a step.
        btCollisionShape* shape = compound_.get();
        if (colliders_.empty()) {
            shape = EmptyShape();
        } else if (colliders_.size() == 1) {
            const btTransform& local = compound_->getChildTransform(0);
            if (local.getOrigin().isZero() && local.getBasis() == btMatrix3x3::getIdentity())
                shape = compound_->getChildShape(0);
        }
        body.setCollisionShape(shape);
        if (isKinematic) {
            body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            // Forced, because Bullet's ordinary setter will not replace DISABLE_DEACTIVATION,
            // which a formerly kinematic body still has.
            body.forceActivationState(ACTIVE_TAG);
            body.setDeactivationTime(0);
        }
        // Has to precede AddBody: a mass of 0 left from a kinematic spell would have Bullet add
        // the body as static.
        UpdateMass();
        // The smallest half extent sets how far the body may travel in one step and its
        // rolling radius.
        float half = 0;
        // A smallest half extent of 0.5 gives a reach_ of 0.45 and a rolling friction of 0.025. A
        // compound is not convex, so its reach_ is 0, which turns Bullet's sweep off.
        if (!colliders_.empty()) {
            btVector3 lo, hi;
            compound_->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 h = (hi - lo) * 0.5f;
            half = std::max(0.f, std::min({h.x(), h.y(), h.z()}));
        }
        // Steps are split so that no body moves further than this in one (World::Step);
        // beyond that, Bullet's sweep stops it at what it would pass through, at the cost of
        // its bounce.
        reach_ = shape->isConvex() ? half * 0.9f : 0;
        body.setCcdMotionThreshold(reach_);
        body.setCcdSweptSphereRadius(reach_);
        body.setRollingFriction(kRollingResistance * half);
        // NaN is unequal to everything, so the comparison below is sure to see a change.
        appliedGravity_ = glm::vec3(NAN);  // a body added anew takes its gravity again
        world.AddBody(body);
        appliedKind_ = kind;
        shapeChanged_ = false;
    }
    if (mass != appliedMass_) UpdateMass();
    // A drag of 1 gives a damping of about 0.63, leaving 0.37 of the velocity after a second.
    // Negative drag counts as 0.
    if (drag != appliedDrag_ || angularDrag != appliedAngularDrag_) {
        // Velocities fall by e^(-drag × t); Bullet's damping d keeps (1 - d)^t of them.
        body.setDamping(1 - std::exp(-std::max(drag, 0.f)), 1 - std::exp(-std::max(angularDrag, 0.f)));
        appliedDrag_ = drag;
        appliedAngularDrag_ = angularDrag;
    }
    const glm::vec3 g = useGravity && !isKinematic ? world.gravity : glm::vec3(0);
    if (g != appliedGravity_) {
        body.setGravity(ToBt(g));
        appliedGravity_ = g;
    }
    // The first collider in the list speaks for the whole body. Detaching it hands this role to
    // the one that was last, since that one fills the gap.
    const Collider* first = colliders_.empty() ? nullptr : colliders_.front();
    const float friction = first ? first->friction : 0.6f, bounciness = first ? first->bounciness : 0;
    if (friction != appliedFriction_ || bounciness != appliedBounciness_) {
        body.setFriction(friction);
        body.setRestitution(bounciness);
        appliedFriction_ = friction;
        appliedBounciness_ = bounciness;
    }
}

void Rigidbody::ApplyPending(float dt) {
    const glm::vec3 zero(0);
    // Leaving early when nothing was added keeps a sleeping body from being woken at every step.
    if (force_ == zero && acceleration_ == zero && impulse_ == zero && deltaV_ == zero && torque_ == zero &&
        angularAcceleration_ == zero && angularImpulse_ == zero && deltaW_ == zero)
        return;
    if (appliedKind_ == 0) {
        btRigidBody& body = *body_;
        const float inverseMass = body.getInvMass();
        const btMatrix3x3& inverseInertia = body.getInvInertiaTensorWorld();
        // With mass 2 and a step of 0.02, a value of 10 adds 0.1 as a force, 0.2 as an
        // acceleration, 5 as an impulse and 10 as a velocity change.
        body.setLinearVelocity(body.getLinearVelocity() +
                               ToBt((force_ * dt + impulse_) * inverseMass + acceleration_ * dt + deltaV_));
        body.setAngularVelocity(body.getAngularVelocity() + inverseInertia * ToBt(torque_ * dt + angularImpulse_) +
                                ToBt(angularAcceleration_ * dt + deltaW_));
        body.activate(true);
    }
    // Cleared for kinematic bodies too, so that nothing stored up is let loose when one turns
    // dynamic.
    force_ = acceleration_ = impulse_ = deltaV_ = zero;
    torque_ = angularAcceleration_ = angularImpulse_ = deltaW_ = zero;
}

// The fields can be plain members because ApplySettings compares them with what was applied.
// Velocities live in Bullet's body and are read through getters.
RETABLO_CLASS(Rigidbody, Behaviour) {
    c.Field("mass", &Rigidbody::mass);
    c.Field("drag", &Rigidbody::drag);
    c.Field("angularDrag", &Rigidbody::angularDrag);
    c.Field("useGravity", &Rigidbody::useGravity);
    c.Field("isKinematic", &Rigidbody::isKinematic);
    c.Property("velocity", [](const Rigidbody& b) { return b.velocity(); });
    c.Property("angularVelocity", [](const Rigidbody& b) { return b.angularVelocity(); });
    c.Property("isSleeping", [](const Rigidbody& b) { return b.IsSleeping(); });
}

}  // namespace retablo
