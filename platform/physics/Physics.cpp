#include "platform/physics/Physics.h"

#include "platform/engine/Log.h"
#include "platform/engine/Module.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Time.h"
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

namespace retablo {

using physics_detail::World;

namespace physics_backend {
Library* LoadLibrary(std::string& why) {
    static Module module("libretablo_bullet.so", "retablo_bullet_module", kVersion);
    try {
        return &module.Interface<Library>();
    } catch (const ModuleError& e) {
        why = e.what();
        return nullptr;
    }
}
}  // namespace physics_backend

namespace physics_detail {
namespace {

// Returns the pointer by reference, so that Get can fill it and Reset can clear it.
World*& Instance() {
    // Never destroyed at exit: scene objects that outlive it would reach into it.
    static World* world = nullptr;
    return world;
}

const bool kPhysicsResets = RegisterReset(Service::Physics, &Physics::Reset);

// The most parts a step is split into for fast bodies.
constexpr int kMostParts = 4;
// How the world solves its contacts: up to ten iterations, fewer once the impulses have
// settled (resting contacts settle in two or three; 200 boxes on a floor step in 0.35 ms
// where every iteration took 0.5 ms), islands apart.
constexpr physics_backend::WorldSettings kSettings{10, true, 1e-6f};

// An object's world position, rotation and scale in one walk down from its root, as the
// transform computes each of them (it walks the parents once for each).
struct Placement {
    glm::vec3 position{0, 0, 0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1, 1, 1};
};
// Collects the chain from the object up to its root, then composes from the root down. A root at x
// = 1 with scale 2 and a child at local x = 3 puts the child at 1 + 2 x 3 = 7.
Placement WorldPlacement(const Transform& t) {
    constexpr int kDeepest = 64;
    const Transform* chain[kDeepest];
    int n = 0;
    for (const Transform* p = &t; p; p = p->parent()) {
        // More than 64 levels would overflow the array, so such an object falls back to the
        // transform's own walks.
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

// Compares exactly: an unmoved object is computed the same way each time and matches, while a
// tolerance would swallow small moves.
bool SamePose(const glm::vec3& p, const glm::quat& q, const glm::vec3& p2, const glm::quat& q2) {
    return p == p2 && q == q2;
}

// Where a collider's shape sits in its body's frame: through the local placements from the
// collider's object up to the body's, so that it reads the same every step while the body
// moves.
void PlaceInBody(const Collider& c, const GameObject& bodyObject, const glm::vec3& center, glm::vec3& position,
                 glm::quat& rotation) {
    // Starts from the centre in the collider's own space and takes it up one parent at a time,
    // stopping below the body's object.
    glm::vec3 p = center;
    glm::quat r{1, 0, 0, 0};
    for (const GameObject* g = &c.gameObject(); g && g != &bodyObject; g = g->parent()) {
        const Transform& t = g->transform();
        p = t.localPosition() + t.localRotation() * (t.localScale() * p);
        r = t.localRotation() * r;
    }
    // A Bullet transform carries no scale, so the body's world scale goes into the offset: scale 2
    // and a local x of 1.5 give 3.
    position = bodyObject.transform().lossyScale() * p;
    rotation = r;
}

}  // namespace

World& World::Get() {
    World*& w = Instance();
    if (!w) w = new World();
    return *w;
}

// References from an earlier Get are dead after this. The next Get makes an empty world with its
// initial gravity.
void World::Reset() {
    World*& w = Instance();
    delete w;
    w = nullptr;
}

World::World() {
    std::string why;
    library_ = physics_backend::LoadLibrary(why);
    if (!library_) {
        // Said once a program: every world after the first would say the same.
        static bool said = false;
        if (!said) Debug::LogError(why);
        said = true;
        return;
    }
    world_ = library_->MakeWorld(kSettings);
}

// Each Remove takes its entry out of the list, which is what ends the loops. The objects live on
// with inWorld_ false, so leaving again later does nothing.
World::~World() {
    // Whatever still stands (only at a reset that found objects alive) leaves first.
    while (!colliders_.empty()) Remove(*colliders_.back());
    while (!bodies_.empty()) Remove(*bodies_.back());
    if (step_) Engine::Instance().onPhysicsStep.Remove(step_);
}

// Hooked up once and kept until the world is destroyed, even if everything leaves in between.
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
        world_->Remove(*c.object_);
    }
    c.placed_ = nullptr;
    c.placedOnce_ = false;
    c.Unplaced();
}

void World::Remove(Collider& c) {
    if (!c.inWorld_) return;
    // Read before Unplace clears placed_. A static collider that goes may have held up a sleeping
    // body, so the next sync has to wake the bodies.
    const bool wasStatic = c.placed_ && !c.body_;
    Unplace(c);
    c.inWorld_ = false;
    std::erase(colliders_, &c);
    if (wasStatic) staticsMoved_ = true;
}

void World::Add(Rigidbody& b) {
    if (b.inWorld_) return;
    if (library_ && !b.body_) {
        b.body_ = library_->MakeBody(&b);
        b.body_->SetVelocity(b.velocity_);
        b.body_->SetAngularVelocity(b.angularVelocity_);
    }
    b.inWorld_ = true;
    b.placedOnce_ = false;
    b.appliedKind_ = -1;  // added to the world by the first sync, as what it is then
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
    if (b.appliedKind_ >= 0) world_->Remove(*b.body_);
    b.appliedKind_ = -1;
    b.inWorld_ = false;
    std::erase(bodies_, &b);
}

// The object's own components come before its parents', so the nearest body wins. One that has not
// joined the world is passed over and the search goes on upward.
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
    physics_backend::Shape* shape = c.Shape(*library_, scale, reshaped);
    if (c.placed_ && (c.body_ != body || shape != c.placed_)) {
        if (!c.body_) staticsMoved_ = true;
        Unplace(c);
    }
    if (!shape) return;

    glm::vec3 position;
    glm::quat rotation;
    if (body) {
        PlaceInBody(c, body->gameObject(), c.Center(), position, rotation);
        if (!c.placed_) {
            body->Attach(c, *shape, {position, rotation});
        } else if (reshaped || !SamePose(position, rotation, c.position_, c.rotation_)) {
            body->body_->MoveChild(c.child_, {position, rotation});
            body->shapeChanged_ = true;
        }
    } else {
        position = world.position + world.rotation * (scale * c.Center());
        rotation = world.rotation;
        const bool moved = !c.placedOnce_ || !SamePose(position, rotation, c.position_, c.rotation_);
        if (!c.object_) c.object_ = library_->MakeFixed(&c);
        physics_backend::Fixed& o = *c.object_;
        o.SetSurface(c.friction, c.bounciness);
        if (!c.placed_) {
            o.SetShape(*shape);
            o.SetPose({position, rotation});
            world_->Add(o);
            c.placed_ = shape;
        } else if (moved || reshaped) {
            o.SetPose({position, rotation});
            staticsMoved_ = true;
        }
    }
    c.position_ = position;
    c.rotation_ = rotation;
    c.scale_ = scale;
    c.placedOnce_ = true;
}

void World::SyncBody(Rigidbody& b) {
    b.ApplySettings(*world_, gravity);
    const Placement world = WorldPlacement(b.gameObject().transform());
    if (!b.placedOnce_ || !SamePose(world.position, world.rotation, b.position_, b.rotation_)) {
        b.body_->SetPose({world.position, world.rotation}, b.isKinematic);
        b.position_ = world.position;
        b.rotation_ = world.rotation;
        b.placedOnce_ = true;
    }
}

void World::Sync() {
    if (!world_) return;
    for (Collider* c : colliders_) SyncCollider(*c);
    for (Rigidbody* b : bodies_) SyncBody(*b);
    if (staticsMoved_) {
        staticsMoved_ = false;
        WakeAll();
    }
}

void World::WakeAll() {
    for (Rigidbody* b : bodies_)
        if (!b->isKinematic && b->appliedKind_ >= 0) b->body_->Activate();
}

void World::Step(float dt) {
    // Without bodies nothing moves; colliders are brought up to date by the next ray cast.
    if (!world_ || bodies_.empty() || dt <= 0) return;
    Sync();
    int parts = 1;
    for (Rigidbody* b : bodies_) {
        b->ApplyPending(dt);
        if (b->reach_ > 0 && b->appliedKind_ == 0 && b->body_->active()) {
            const float motion = (glm::length(b->body_->velocity()) + glm::length(gravity) * dt) * dt;
            // Bounded before it becomes an int: a body flung fast enough makes motion infinite (or NaN).
            const float need = std::ceil(motion / b->reach_);
            parts = !(need < static_cast<float>(kMostParts)) ? kMostParts : std::max(parts, static_cast<int>(need));
        }
    }
    world_->Step(dt, parts);
    for (Rigidbody* b : bodies_) {
        if (b->isKinematic || b->appliedKind_ < 0) continue;
        physics_backend::Body& body = *b->body_;
        if (!body.active()) continue;
        Transform& t = b->gameObject().transform();
        const physics_backend::Pose where = body.pose();
        t.SetPosition(where.position);
        t.SetRotation(glm::normalize(where.rotation));
        // What the transform reads back, so the next sync sees it as unmoved.
        const Placement now = WorldPlacement(t);
        b->position_ = now.position;
        b->rotation_ = now.rotation;
    }
}

bool World::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    hit = {};
    Sync();
    const float length = glm::length(ray.direction);
    if (!world_ || !(length > 0) || !(maxDistance > 0) || colliders_.empty()) return false;
    const glm::vec3 dir = ray.direction / length;

    // Bullet casts segments; an unlimited ray ends where it leaves everything there is, so
    // that the segment stays short enough for its fractions to be precise.
    glm::vec3 lo, hi;
    if (!world_->Bounds(lo, hi)) return false;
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
    physics_backend::RayHit met;
    if (!world_->Raycast(ray.origin, dir, exit, met) || !met.owner) return false;
    Collider* collider = nullptr;
    if (met.body) {
        const auto& colliders = static_cast<Rigidbody*>(met.owner)->colliders_;
        if (met.child < 0 || static_cast<size_t>(met.child) >= colliders.size()) return false;
        collider = colliders[static_cast<size_t>(met.child)];
    } else {
        collider = static_cast<Collider*>(met.owner);
    }
    hit.collider = collider;
    hit.distance = met.fraction * exit;
    hit.point = ray.origin + dir * hit.distance;
    glm::vec3 n = met.normal;
    if (glm::length(n) > 0) n = glm::normalize(n);
    if (glm::dot(n, dir) > 0) n = -n;
    hit.normal = n;
    return true;
}

}  // namespace physics_detail

GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? &collider->gameObject().transform() : nullptr; }
// Looked up when asked, so it names the body that carries the collider now, which may differ from
// the one at the cast.
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    return World::Get().Raycast(ray, hit, maxDistance);
}

// Gravity lives in the world object, so even reading it creates a world when there is none, and
// Reset drops a value set here.
glm::vec3 Physics::gravity() { return World::Get().gravity; }
void Physics::SetGravity(const glm::vec3& g) { World::Get().gravity = g; }
// Raycast syncs by itself and needs no call to this first.
void Physics::SyncTransforms() { World::Get().Sync(); }
void Physics::Reset() { World::Reset(); }

}  // namespace retablo
