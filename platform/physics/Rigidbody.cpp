#include "platform/physics/Rigidbody.h"

#include "platform/engine/Registry.h"
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

namespace retablo {

using physics_detail::World;

namespace {
constexpr float kLightest = 1e-7f;
// Rolling meets a resistance of this fraction of the contact force, at the body's radius,
// so that balls come to rest instead of rolling on for ever.
constexpr float kRollingResistance = 0.05f;
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    if (inWorld_) World::Get().Remove(*this);
}

void Rigidbody::OnEnable() { World::Get().Add(*this); }
void Rigidbody::OnDisable() { World::Get().Remove(*this); }

glm::vec3 Rigidbody::velocity() const { return body_ ? body_->velocity() : velocity_; }
void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (!body_) {
        velocity_ = v;
        return;
    }
    body_->SetVelocity(v);
    if (appliedKind_ == 0 && v != glm::vec3(0)) body_->Activate();
}
glm::vec3 Rigidbody::angularVelocity() const { return body_ ? body_->angularVelocity() : angularVelocity_; }
void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (!body_) {
        angularVelocity_ = w;
        return;
    }
    body_->SetAngularVelocity(w);
    if (appliedKind_ == 0 && w != glm::vec3(0)) body_->Activate();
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

bool Rigidbody::IsSleeping() const { return appliedKind_ == 0 && !body_->active(); }
void Rigidbody::WakeUp() {
    if (appliedKind_ == 0) body_->Activate();
}

void Rigidbody::Attach(Collider& c, physics_backend::Shape& shape, const physics_backend::Pose& local) {
    body_->AddChild(shape, local);
    c.body_ = this;
    c.child_ = static_cast<int>(colliders_.size());
    c.placed_ = &shape;
    colliders_.push_back(&c);
    shapeChanged_ = true;
}

void Rigidbody::Detach(Collider& c) {
    // The body moves its last child into the gap; so does the list beside it.
    const int i = c.child_;
    body_->RemoveChild(i);
    Collider* last = colliders_.back();
    colliders_[static_cast<size_t>(i)] = last;
    last->child_ = i;
    colliders_.pop_back();
    c.body_ = nullptr;
    c.child_ = -1;
    shapeChanged_ = true;
}

void Rigidbody::UpdateMass() {
    appliedMass_ = mass;
    body_->SetMass(isKinematic ? 0 : std::max(mass, kLightest));
}

void Rigidbody::ApplySettings(physics_backend::World& world, const glm::vec3& gravity) {
    physics_backend::Body& body = *body_;
    const int kind = isKinematic ? 1 : 0;
    if (kind != appliedKind_ || shapeChanged_) {
        if (appliedKind_ >= 0) world.Remove(body);
        body.Rebuild(isKinematic);
        UpdateMass();
        // The smallest half extent sets how far the body may travel in one step and its
        // rolling radius. Steps are split so that no body moves further than this in one
        // (World::Step); beyond that, the world's sweep stops it at what it would pass
        // through, at the cost of its bounce.
        const float half = body.smallestHalfExtent();
        reach_ = body.convex() ? half * 0.9f : 0;
        body.SetSweep(reach_);
        // Only what rolls meets it: a box rests on its corners, and every contact with a
        // resistance costs the solver three more rows.
        const bool rolls = !colliders_.empty() && std::all_of(colliders_.begin(), colliders_.end(), [](Collider* c) {
            return dynamic_cast<SphereCollider*>(c) != nullptr;
        });
        body.SetRollingFriction(rolls ? kRollingResistance * half : 0);
        appliedGravity_ = glm::vec3(NAN);  // a body added anew takes its gravity again
        world.Add(body);
        appliedKind_ = kind;
        shapeChanged_ = false;
    }
    if (mass != appliedMass_) UpdateMass();
    if (drag != appliedDrag_ || angularDrag != appliedAngularDrag_) {
        // Velocities fall by e^(-drag × t); the world's damping d keeps (1 - d)^t of them.
        body.SetDamping(1 - std::exp(-std::max(drag, 0.f)), 1 - std::exp(-std::max(angularDrag, 0.f)));
        appliedDrag_ = drag;
        appliedAngularDrag_ = angularDrag;
    }
    const glm::vec3 g = useGravity && !isKinematic ? gravity : glm::vec3(0);
    if (g != appliedGravity_) {
        body.SetGravity(g);
        appliedGravity_ = g;
    }
    const Collider* first = colliders_.empty() ? nullptr : colliders_.front();
    const float friction = first ? first->friction : 0.6f, bounciness = first ? first->bounciness : 0;
    if (friction != appliedFriction_ || bounciness != appliedBounciness_) {
        body.SetSurface(friction, bounciness);
        appliedFriction_ = friction;
        appliedBounciness_ = bounciness;
    }
}

void Rigidbody::ApplyPending(float dt) {
    const glm::vec3 zero(0);
    if (force_ == zero && acceleration_ == zero && impulse_ == zero && deltaV_ == zero && torque_ == zero &&
        angularAcceleration_ == zero && angularImpulse_ == zero && deltaW_ == zero)
        return;
    if (appliedKind_ == 0)
        body_->Push(force_ * dt + impulse_, acceleration_ * dt + deltaV_, torque_ * dt + angularImpulse_,
                    angularAcceleration_ * dt + deltaW_);
    force_ = acceleration_ = impulse_ = deltaV_ = zero;
    torque_ = angularAcceleration_ = angularImpulse_ = deltaW_ = zero;
}

RETABLO_CLASS(Rigidbody, Behaviour) {
    c.Field("mass", &Rigidbody::mass);
    c.Field("drag", &Rigidbody::drag);
    c.Field("angularDrag", &Rigidbody::angularDrag);
    c.Field("useGravity", &Rigidbody::useGravity);
    c.Field("isKinematic", &Rigidbody::isKinematic);
    c.Property("velocity", [](const Rigidbody& b) { return b.velocity(); });
    c.Property("angularVelocity", [](const Rigidbody& b) { return b.angularVelocity(); });
    c.Property("isSleeping", [](const Rigidbody& b) { return b.IsSleeping(); });
    // The velocities live in the simulated body, not in fields.
    c.CloneFromFields([](Rigidbody& to, const Rigidbody& from) {
        to.SetVelocity(from.velocity());
        to.SetAngularVelocity(from.angularVelocity());
    });
}

}  // namespace retablo
