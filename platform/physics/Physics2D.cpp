/*
 * Answers point and ray queries by walking the live object hierarchy and testing each eligible
 * collider, with no cached shapes, so a query sees transforms as they are at the call. Both box
 * tests first bring world points into the box's own frame, where its sides line up with the axes.
 * Bodies take no part in the queries: while enabled they subscribe to the physics step and write
 * to their object's transform, which the colliders on that object read.
 */
#include "platform/physics/Physics2D.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace retablo {

// ---- Colliders ----

glm::vec2 BoxCollider2D::ToBox(glm::vec2 world) const {
    // Undoes the placement in order: position, turn, scale, then the offset, which is therefore in
    // unscaled units. With scale 2 and offset 1 along x, a point 2 to the right of an unturned
    // object gives 2 / 2 - 1 = 0, the box's centre.
    const Transform& t = gameObject().transform();
    const glm::vec3 right = t.rotation() * glm::vec3(1, 0, 0);
    const float angle = std::atan2(right.y, right.x);
    const glm::vec3 scale = t.lossyScale();
    const glm::vec2 d = world - glm::vec2(t.position());
    const float c = std::cos(angle), s = std::sin(angle);
    glm::vec2 local{c * d.x + s * d.y, -s * d.x + c * d.y};
    // A box flattened to nothing contains nothing; keep the division finite.
    local.x = scale.x != 0 ? local.x / scale.x : 1e30f;
    local.y = scale.y != 0 ? local.y / scale.y : 1e30f;
    return local - offset;
}

bool BoxCollider2D::OverlapPoint(glm::vec2 point) const {
    // A negative size counts as its positive one, and points on the edge are inside.
    const glm::vec2 p = ToBox(point), half = glm::abs(size) * 0.5f;
    return std::abs(p.x) <= half.x && std::abs(p.y) <= half.y;
}

bool BoxCollider2D::Intersect(glm::vec2 from, glm::vec2 to, float& fraction) const {
    // The box's frame is an affine image of the world's, so fractions along the segment
    // carry over unchanged.
    const glm::vec2 a = ToBox(from), d = ToBox(to) - a, half = glm::abs(size) * 0.5f;
    // The segment is cut down to the part between each pair of opposite sides. From x = -2 to 2
    // against a half width of 0.5, t1 = 1.5 / 4 = 0.375 and t2 = 2.5 / 4 = 0.625. Starting lo at 0
    // yields fraction 0 when the start is inside.
    float lo = 0, hi = 1;
    for (int i = 0; i < 2; ++i) {
        // Parallel to these sides, where a division by d has no use. A flattened axis ends up here
        // too: both ends map to the same huge value, and the segment misses.
        if (d[i] == 0) {
            if (std::abs(a[i]) > half[i]) return false;
            continue;
        }
        float t1 = (-half[i] - a[i]) / d[i], t2 = (half[i] - a[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        lo = std::max(lo, t1);
        hi = std::min(hi, t2);
        if (lo > hi) return false;
    }
    fraction = lo;
    return true;
}

// ---- Queries ----

namespace {
// Visits colliders in hierarchy order until `f` returns false.
template <class F>
void EachCollider(F&& f) {
    for (GameObject* root : Engine::Instance().Roots()) {
        const bool more = root->Walk([&](GameObject& g) {
            // True carries the walk on, so a skipped object does not end the query for the others.
            if (!g.activeInHierarchy() || g.destroyPending()) return true;
            for (auto* c : g.GetComponents<Collider2D>())
                if (c->enabled() && !f(*c)) return false;
            return true;
        });
        if (!more) return;
    }
}
}  // namespace

Collider2D* Physics2D::OverlapPoint(glm::vec2 point) {
    Collider2D* found = nullptr;
    EachCollider([&](Collider2D& c) {
        if (c.OverlapPoint(point)) found = &c;
        return found == nullptr;
    });
    return found;
}

RaycastHit2D Physics2D::Raycast(glm::vec2 origin, glm::vec2 direction, float distance) {
    RaycastHit2D hit;
    const float length = glm::length(direction);
    if (length == 0 || distance <= 0) {
        hit.collider = OverlapPoint(origin);
        hit.point = origin;
        return hit;
    }
    const glm::vec2 to = origin + direction / length * distance;
    // Above the 0 to 1 that Intersect yields, so the first hit is taken; on a tie the earlier
    // collider in hierarchy order stays.
    float best = 2;
    EachCollider([&](Collider2D& c) {
        float f;
        if (c.Intersect(origin, to, f) && f < best) {
            best = f;
            hit.collider = &c;
        }
        return true;
    });
    if (hit.collider) {
        hit.distance = best * distance;
        hit.point = origin + (to - origin) * best;
    }
    return hit;
}

// ---- Bodies ----

Rigidbody2D::~Rigidbody2D() { Unsubscribe(); }

glm::vec2 Rigidbody2D::position() const { return glm::vec2(gameObject().transform().position()); }

void Rigidbody2D::MovePosition(glm::vec2 position) {
    target_ = position;
    moving_ = true;
}

void Rigidbody2D::OnEnable() {
    // A nonzero step_ means subscribed. The callback holds a bare this, so it has to be removed
    // before the body dies, which the destructor sees to.
    if (!step_) step_ = Engine::Instance().onPhysicsStep.Add([this] { Step(); });
}

// An inactive body stays where it is and forgets where it was going.
void Rigidbody2D::OnDisable() {
    moving_ = false;
    Unsubscribe();
}

// A pending move replaces the velocity for one step only, and z is kept. At velocity (2, 0) and a
// step of 0.02, the body moves 0.04 along x.
void Rigidbody2D::Step() {
    Transform& t = gameObject().transform();
    glm::vec3 p = t.position();
    if (moving_) {
        moving_ = false;
        p.x = target_.x;
        p.y = target_.y;
    } else if (velocity != glm::vec2(0, 0)) {
        const float dt = static_cast<float>(Time::fixedDeltaTime());
        p.x += velocity.x * dt;
        p.y += velocity.y * dt;
    } else {
        return;
    }
    t.SetPosition(p);
}

void Rigidbody2D::Unsubscribe() {
    if (!step_) return;
    Engine::Instance().onPhysicsStep.Remove(step_);
    step_ = 0;
}

RETABLO_CLASS(Collider2D, Behaviour) {}

RETABLO_CLASS(BoxCollider2D, Collider2D) {
    c.Field("size", &BoxCollider2D::size);
    c.Field("offset", &BoxCollider2D::offset);
}

RETABLO_CLASS(Rigidbody2D, Behaviour) {
    c.Field("velocity", &Rigidbody2D::velocity);
    c.Property("position", [](const Rigidbody2D& b) { return b.position(); });
    c.Property("movePending", [](const Rigidbody2D& b) { return b.movePending(); });
}

}  // namespace retablo
