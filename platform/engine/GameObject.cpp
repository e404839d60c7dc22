/*
 * Keeps the scene tree and the state derived from it. A parent's children_ or, at the top, a
 * scene's roots_ owns an object, and parent_, scene_ and activeInHierarchy_ have to follow each
 * move of that owning pointer. Only local transforms are stored; world values are worked out
 * through the parents when read. Activity changes run down the tree and are reported to the
 * engine, which also takes the queue of objects to destroy.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"

#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace retablo {

// ---- Component and Behaviour ----

const char* const kRoutineOnInactiveObject = "A routine was not started: its object {0} is inactive.";

std::string Component::displayName() const { return owner_ ? owner_->name() : std::string(); }

// Goes through the registered reference fields of the component's actual class; a class unknown to
// the registry keeps its references as they are.
void Component::RemapReferences(const std::function<Object*(Object*)>& map) {
    if (const ClassInfo* cls = Registry::Of(*this))
        for (const FieldInfo* f : cls->RemapFields()) f->remap(*this, map);
}

Behaviour::~Behaviour() { Engine::Instance().ForgetBehaviour(this); }

// The flag is already changed when the engine hears of it, and setting the same value again tells
// it nothing.
void Behaviour::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    Engine::Instance().EnabledChanged(this);
}

void Behaviour::StartRoutine(Routine routine) {
    // It would run while its object is inactive, which ends every routine on it.
    if (!gameObject().activeInHierarchy()) {
        Debug::LogError(Format(kRoutineOnInactiveObject, gameObject().name()));
        return;
    }
    if (auto h = routine.Release()) Engine::Instance().StartRoutine(this, h);
}

void Behaviour::StopAllRoutines() { Engine::Instance().StopRoutines(this); }

// ---- Transform ----

Transform* Transform::parent() const { return owner_->parent_ ? &owner_->parent_->transform_ : nullptr; }

int Transform::childCount() const { return static_cast<int>(owner_->children_.size()); }

Transform& Transform::GetChild(int index) const { return owner_->children_.at(static_cast<size_t>(index))->transform_; }

// Scales, then rotates, then moves. At (10, 0, 0), with scale 2 and turned 90 degrees about y,
// local (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0), then (12, 0, 0).
glm::vec3 Transform::TransformPoint(const glm::vec3& local) const { return position() + rotation() * (lossyScale() * local); }

glm::vec3 Transform::position() const {
    Transform* p = parent();
    return p ? p->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const glm::vec3& world) {
    Transform* p = parent();
    if (!p) {
        localPosition_ = world;
        return;
    }
    // Undoes TransformPoint() in reverse order: take off the parent's position, turn back, divide
    // by its scale.
    glm::vec3 s = p->lossyScale();
    glm::vec3 v = glm::inverse(p->rotation()) * (world - p->position());
    // On an axis where the parent's scale is 0 no local value makes a difference, so 0 is stored
    // instead of dividing by zero.
    localPosition_ = {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0};
}

glm::quat Transform::rotation() const {
    Transform* p = parent();
    return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

void Transform::SetRotation(const glm::quat& world) {
    Transform* p = parent();
    localRotation_ = p ? glm::normalize(glm::inverse(p->rotation()) * world) : world;
}

glm::vec3 Transform::lossyScale() const {
    Transform* p = parent();
    return p ? p->lossyScale() * localScale_ : localScale_;
}

namespace {
// fmod keeps the sign, so -450 gives -90 and then 270.
float Wrap360(float deg) {
    float d = std::fmod(deg, 360.f);
    if (d < 0) d += 360.f;
    if (d >= 360.f - 1e-4f) d = 0;  // keep 359.99998 from reading as a full turn
    return d;
}
}  // namespace

// The rightmost factor acts first; QuatToEuler() has to take the product apart in this same order.
glm::quat EulerToQuat(const glm::vec3& deg) {
    const glm::vec3 r = glm::radians(deg);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// The x angle comes out between -90 and 90 before wrapping, so other angles than those set can
// come back for the same rotation: (100, 0, 0) reads as (80, 180, 180).
glm::vec3 QuatToEuler(const glm::quat& q) {
    float y, x, z;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), y, x, z);
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(EulerToQuat(d)); }
glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { localRotation_ = EulerToQuat(d); }

// The new turn is multiplied on the left, which makes the axis a world one; on the right it would
// be local. The axis may have any length but zero.
void Transform::RotateAround(const glm::vec3& axis, float degrees) {
    SetRotation(glm::normalize(glm::angleAxis(glm::radians(degrees), glm::normalize(axis)) * rotation()));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    GameObject& me = *owner_;
    GameObject* target = newParent ? &newParent->gameObject() : nullptr;
    if (target == me.parent_) return;
    // Climbs from the new parent to its root: finding this object there would mean a loop that
    // owns itself and hangs from no scene.
    for (GameObject* a = target; a; a = a->parent_)
        if (a == &me) {
            Debug::LogError("Cannot make an object a child of itself or of its own descendant.");
            return;
        }
    // Read before the move, because these getters go through parent_ and would answer for the new
    // parent afterwards.
    const glm::vec3 pos = position(), scale = lossyScale();
    const glm::quat rot = rotation();

    // Move the owning pointer from the old container to the new one.
    auto& from = me.parent_ ? me.parent_->children_ : me.scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == &me; });
    // Held here, the object survives the erase, which removes only an emptied pointer.
    std::unique_ptr<GameObject> self = std::move(*it);
    from.erase(it);
    Scene* scene = target ? target->scene_ : Engine::Instance().activeScene();
    // An object kept across loads returns to the kept scene when it becomes a root again,
    // whichever scene is active.
    if (!target && me.kept_) scene = &Engine::Instance().keptScene();
    (target ? target->children_ : scene->roots_).push_back(std::move(self));
    me.parent_ = target;
    me.SetScene(scene);

    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        glm::vec3 ps = newParent ? newParent->lossyScale() : glm::vec3(1);
        // World scale 6 under a parent of scale 2 is stored as 3.
        localScale_ = {ps.x != 0 ? scale.x / ps.x : 0, ps.y != 0 ? scale.y / ps.y : 0, ps.z != 0 ? scale.z / ps.z : 0};
    }
    // Comes last, so that behaviours woken or put to sleep by the move find the new parent and
    // placement.
    me.UpdateActiveInHierarchy();
}

// ---- GameObject ----

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() {
    // Children first, then components, so every behaviour leaves the engine's lists.
    children_.clear();
    // Left to the default order, components_ would be destroyed before children_, being declared
    // after it.
    components_.clear();
}

GameObject& GameObject::Create(std::string name, GameObject* parent) {
    std::unique_ptr<GameObject> g(new GameObject(std::move(name)));
    GameObject& ref = *g;
    if (parent) {
        ref.parent_ = parent;
        ref.scene_ = parent->scene_;
        // activeSelf_ starts true, so the parent's state alone decides, and there is no behaviour
        // yet to be told.
        ref.activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(g));
    } else {
        Scene* s = Engine::Instance().activeScene();
        if (!s) {
            Engine::Instance().LoadSceneNow("");
            s = Engine::Instance().activeScene();
        }
        ref.scene_ = s;
        s->roots_.push_back(std::move(g));
    }
    return ref;
}

void GameObject::SetScene(Scene* scene) {
    Walk([scene](GameObject& g) {
        g.scene_ = scene;
        return true;
    });
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    if (auto* b = raw->AsBehaviour()) {
        Engine& e = Engine::Instance();
        e.RegisterBehaviour(b);
        // On an inactive object the behaviour is only registered; UpdateActiveInHierarchy()
        // reports it once the object becomes active.
        if (activeInHierarchy_) e.BecameActive(b);
    }
}

Component& GameObject::AddComponent(const ClassInfo& cls) { return cls.add(*this); }

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy();
}

// Stops at an object whose effective state stays the same. Under an inactive parent,
// SetActive(true) changes activeSelf_ alone and the subtree is not visited.
void GameObject::UpdateActiveInHierarchy() {
    bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;
    // Stored before the calls below, so that behaviours and children read the new state.
    activeInHierarchy_ = now;
    Engine& e = Engine::Instance();
    // Indexed, because a behaviour reacting here may add components, which can move the vector's
    // storage and would break iterators.
    for (size_t i = 0; i < components_.size(); ++i)
        if (auto* b = components_[i]->AsBehaviour()) {
            if (now) e.BecameActive(b);
            else e.ObjectDeactivated(b);
        }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateActiveInHierarchy();
}

namespace {
// Whether the object goes anyway, with an ancestor already queued: queueing it too would
// leave the queue pointing at it once the ancestor has taken it away.
bool GoesWithAnAncestor(const GameObject* g) {
    for (; g; g = g->parent())
        if (g->destroyPending()) return true;
    return false;
}
}  // namespace

// doomed_ is set even when nothing is queued: name lookups skip the object from then on, and a
// second call does nothing.
void GameObject::Destroy(GameObject* object) {
    if (!object || object->doomed_) return;
    const bool goes = GoesWithAnAncestor(object->parent_);
    object->doomed_ = true;
    if (!goes) Engine::Instance().QueueDestroy(object);
}

void GameObject::Destroy(Component* component) {
    if (!component || component->doomed_) return;
    component->doomed_ = true;
    // The search starts at the owner itself, as a component goes with its own object.
    if (!GoesWithAnAncestor(component->owner_)) Engine::Instance().QueueDestroy(component);
}

void GameObject::DontDestroyOnLoad(GameObject& object) {
    GameObject* root = &object;
    while (root->parent_) root = root->parent_;
    if (root->kept_) return;
    Scene& kept = Engine::Instance().keptScene();
    auto& from = root->scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == root; });
    if (it == from.end()) return;
    kept.roots_.push_back(std::move(*it));
    from.erase(it);
    root->kept_ = true;
    root->SetScene(&kept);
}

GameObject* GameObject::Find(std::string_view name) {
    GameObject* found = nullptr;
    for (GameObject* r : Engine::Instance().Roots()) {
        r->Walk([&](GameObject& g) {
            if (!g.activeInHierarchy_) return true;
            if (g.name_ == name && !g.doomed_) {
                found = &g;
                return false;
            }
            return true;
        });
        if (found) break;
    }
    return found;
}

// Copies the flag alone; awoken_, live_ and started_ keep their initial values, so the clone goes
// through its own Awake and Start.
void detail::CopyBehaviourState(Behaviour& to, const Behaviour& from) { to.enabled_ = from.enabled_; }

// Copies one object and its subtree, recording which original became which copy.
GameObject& GameObject::CloneTree(const GameObject& src, GameObject* parent, CloneMap& map) {
    GameObject& copy = GameObject::Create(src.name(), parent);
    map.emplace_back(const_cast<GameObject*>(&src), &copy);
    copy.SetActive(src.activeSelf());
    copy.transform().SetLocalPosition(src.transform().localPosition());
    copy.transform().SetLocalRotation(src.transform().localRotation());
    copy.transform().SetLocalScale(src.transform().localScale());
    copy.components_.reserve(src.components().size());
    for (auto& c : src.components()) {
        const ClassInfo* cls = Registry::Of(*c);
        // A component skipped here gets no entry in the map, so cloned references to it still
        // point to the original.
        if (!cls || !cls->clone) {
            Debug::LogError(Format("Cannot clone a component of {0}: its class cannot be copied.", src.name()));
            continue;
        }
        // Attaching wakes behaviours only once the whole clone exists, see Instantiate.
        auto clone = cls->clone(*c);
        clone->class_.store(cls, std::memory_order_relaxed);
        map.emplace_back(c.get(), clone.get());
        // Bypasses Attach(): owner_ stays null and the engine is not told until Instantiate()
        // walks the finished tree.
        copy.components_.push_back(std::move(clone));
    }
    copy.children_.reserve(src.children().size());
    for (auto& child : src.children()) CloneTree(*child, &copy, map);
    return copy;
}

GameObject& GameObject::Instantiate(const GameObject& original, GameObject* parent) {
    Engine& e = Engine::Instance();
    CloneMap map;
    e.BeginBuild();
    // Built as a root, where local and world values are the same, so the original's world
    // placement can be stored as local. An original at local (1, 0, 0) under a parent at (10, 0,
    // 0) gives a clone at (11, 0, 0).
    GameObject& root = CloneTree(original, nullptr, map);
    root.transform().SetLocalPosition(original.transform().position());
    root.transform().SetLocalRotation(original.transform().rotation());
    root.transform().SetLocalScale(original.transform().lossyScale());
    // Sorted once and searched, rather than hashed: a clone is small, and a list's cells are
    // cloned by the hundred.
    std::sort(map.begin(), map.end());
    auto remap = [&map](Object* o) -> Object* {
        // Needs the sorted map: finds the first entry not below `o`. Null, or a reference to
        // something outside the cloned tree, comes back unchanged.
        auto it = std::lower_bound(map.begin(), map.end(), o, [](const auto& entry, Object* key) { return entry.first < key; });
        return it == map.end() || it->first != o ? o : it->second;
    };
    root.Walk([&](GameObject& g) {
        for (auto& c : g.components_) {
            c->owner_ = &g;
            c->RemapReferences(remap);
            if (auto* b = c->AsBehaviour()) {
                e.RegisterBehaviour(b);
                if (g.activeInHierarchy_) e.BecameActive(b);
            }
        }
        return true;
    });
    // Still inside the build, so a clone going under an inactive parent is already deactivated
    // when EndBuild() runs.
    if (parent) root.transform().SetParent(&parent->transform(), true);
    e.EndBuild();
    return root;
}

// ---- Lookup ----

GameObject* FindFirst(std::string_view name, const std::function<bool(GameObject&)>& accept) {
    GameObject* found = nullptr;
    for (GameObject* r : Engine::Instance().Roots()) {
        r->Walk([&](GameObject& g) {
            if (g.name() == name && !g.destroyPending() && (!accept || accept(g))) {
                found = &g;
                return false;
            }
            return true;
        });
        if (found) break;
    }
    return found;
}

namespace {
// Follows "arm/hand" by taking "arm", then "hand", after which `rest` is empty and the object
// reached is returned. An empty `rest` gives the start itself. At each step only the first child
// of that name is followed.
GameObject* Descend(GameObject* at, std::string_view rest) {
    while (at && !rest.empty()) {
        size_t next = rest.find('/');
        std::string_view part = rest.substr(0, next);
        GameObject* child = nullptr;
        for (auto& c : at->children())
            if (c->name() == part && !c->destroyPending()) {
                child = c.get();
                break;
            }
        at = child;
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    return at;
}
}  // namespace

GameObject* FindByPath(std::string_view path) {
    size_t slash = path.find('/');
    if (slash == std::string_view::npos) return FindFirst(path, nullptr);
    std::string_view first = path.substr(0, slash), rest = path.substr(slash + 1);
    // A path from a root, trying every root of that name in order; failing that, from any
    // object of that name, in hierarchy order.
    for (GameObject* r : Engine::Instance().Roots())
        if (r->name() == first && !r->destroyPending())
            if (GameObject* g = Descend(r, rest)) return g;
    GameObject* found = nullptr;
    // The predicate does the work: it stores the descendant in `found`, while the ancestor that
    // FindFirst() returns is ignored.
    FindFirst(first, [&](GameObject& g) {
        found = Descend(&g, rest);
        return found != nullptr;
    });
    return found;
}

}  // namespace retablo
