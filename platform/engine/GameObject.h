#pragma once
// Scene objects, their transforms and their components.
//
// Conventions of space: x is right, y is up, z is forward. Rotations are unit quaternions
// (x, y, z, w); a positive angle about the up axis turns forward towards right. Euler
// angles are degrees applied about the parent's axes in the order z, then x, then y, that
// is q = Ry * Rx * Rz; read back, each lies in [0, 360).
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace retablo {

class Behaviour;
class GameObject;
class Scene;
struct ClassInfo;

// Logged when a routine is started on an object inactive in the hierarchy.
extern const char* const kRoutineOnInactiveObject;

namespace detail {
// Components come from pools of their own, so that the frame loop, which visits every
// behaviour, walks compact memory instead of chasing objects strewn among scene objects.
void* AllocateComponent(std::size_t size);
void FreeComponent(void* p, std::size_t size) noexcept;
// What a behaviour made new as a clone takes from its original beyond its registered fields.
void CopyBehaviourState(Behaviour& to, const Behaviour& from);
}  // namespace detail

class Component : public Object {
public:
    static void* operator new(std::size_t size) { return detail::AllocateComponent(size); }
    static void operator delete(void* p, std::size_t size) noexcept { detail::FreeComponent(p, size); }

    GameObject& gameObject() const { return *owner_; }
    std::string displayName() const override;

    template <class T>
    T* GetComponent() const;

    // Called when the object and its components are cloned: `map` turns a reference into
    // the original hierarchy into one into the clone. The default handles every reference
    // field registered for the class.
    virtual void RemapReferences(const std::function<Object*(Object*)>& map);

    // This component as a behaviour, or null: what the engine asks of every component it
    // attaches, wakes or puts to sleep, without a search of the class hierarchy.
    virtual Behaviour* AsBehaviour() { return nullptr; }

protected:
    Component() = default;
    Component(const Component& o) : Object(o) {}

private:
    friend class GameObject;
    friend class Engine;
    friend class Registry;
    GameObject* owner_ = nullptr;
    bool doomed_ = false;
    // Its registered class, found on first asking: a component keeps its class for life, and
    // a template is asked once for each of its clones.
    mutable std::atomic<const ClassInfo*> class_{nullptr};
};

// A component with an enabled flag and lifecycle moments. The engine calls, in one frame:
// Start (first frame after it became enabled and active), FixedUpdate (each physics step),
// Update, resumed routines, OnPostRender (behaviours on an active camera's object), routines
// waiting for the end of the frame, then destruction. Awake runs once, when the behaviour
// is created on an object active in the hierarchy or when its object first becomes so;
// OnEnable and OnDisable bracket every period in which it is enabled and active.
class Behaviour : public Component {
public:
    ~Behaviour() override;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return live_; }

    // Runs the routine at once up to its first wait; it then belongs to this behaviour, and
    // ends when the behaviour's object is deactivated. On an inactive object it does not
    // start (an error line says so).
    void StartRoutine(Routine routine);
    void StopAllRoutines();

    Behaviour* AsBehaviour() final { return this; }

protected:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o), enabled_(o.enabled_) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The default steps mark themselves unused, so the frame loop skips them from then on.
    virtual void Update() { skip_ |= kSkipUpdate; }
    virtual void FixedUpdate() { skip_ |= kSkipFixed; }
    virtual void OnPostRender() { skip_ |= kSkipPostRender; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class GameObject;
    friend void detail::CopyBehaviourState(Behaviour& to, const Behaviour& from);
    static constexpr uint8_t kSkipUpdate = 1, kSkipFixed = 2, kSkipPostRender = 4;
    bool enabled_ = true;
    bool awoken_ = false;
    bool live_ = false;
    bool started_ = false;
    uint8_t skip_ = 0;
    int index_ = -1;
};

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const;
    // Keeps the world position, rotation and scale unless told otherwise.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform& GetChild(int index) const;

    const glm::vec3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const glm::vec3& p) { localPosition_ = p; }
    const glm::quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& q) { localRotation_ = q; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& s) { localScale_ = s; }

    glm::vec3 position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat rotation() const;
    void SetRotation(const glm::quat& q);
    // The world scale, ignoring any skew that rotated, unevenly scaled parents would give.
    glm::vec3 lossyScale() const;

    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    // Turns about a world axis through the object's own position.
    void RotateAround(const glm::vec3& worldAxis, float degrees);
    glm::vec3 TransformPoint(const glm::vec3& local) const;

private:
    friend class GameObject;
    GameObject* owner_;
    glm::vec3 localPosition_{0, 0, 0};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1, 1, 1};
};

glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);

class GameObject : public Object {
public:
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // A new object at the top of the active scene, or under `parent`.
    static GameObject& Create(std::string name, GameObject* parent = nullptr);
    // Clones the object with its components and children. References inside the clone that
    // pointed into the original point into the clone. The clone keeps the original's world
    // placement under its new parent.
    static GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);
    // Takes effect at the end of the frame, with the object's children and components.
    static void Destroy(GameObject* object);
    static void Destroy(Component* component);
    // Keeps the object (a root) across scene loads.
    static void DontDestroyOnLoad(GameObject& object);
    // The first active object of that name, in hierarchy order.
    static GameObject* Find(std::string_view name);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::string displayName() const override { return name_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    Scene* scene() const { return scene_; }
    bool destroyPending() const { return doomed_; }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // This object first, then its descendants depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    template <class T, class... A>
    T& AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    Component& AddComponent(const ClassInfo& cls);

    // Depth-first walk of this object and its descendants; stops when `f` returns false.
    template <class F>
    bool Walk(F&& f) const {
        if (!f(const_cast<GameObject&>(*this))) return false;
        for (auto& c : children_)
            if (!c->Walk(f)) return false;
        return true;
    }

private:
    friend class Transform;
    friend class Engine;
    friend class Scene;
    GameObject(std::string name);
    void Attach(std::unique_ptr<Component> c);
    void UpdateActiveInHierarchy();
    void SetScene(Scene* scene);
    // Which original became which copy, in the order they were copied.
    using CloneMap = std::vector<std::pair<Object*, Object*>>;
    static GameObject& CloneTree(const GameObject& src, GameObject* parent, CloneMap& map);

    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool doomed_ = false;      // destruction asked for
    bool destroying_ = false;  // its behaviours heard OnDestroy; the object goes next
    bool kept_ = false;
    Transform transform_{*this};
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (!c->doomed_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->doomed_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& c : children_)
        if (auto* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    Walk([&](GameObject& g) {
        if (includeInactive || g.activeInHierarchy())
            for (auto* t : g.GetComponents<T>()) out.push_back(t);
        return true;
    });
    return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (includeInactive || g->activeInHierarchy_)
            if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

// The first object with that name, or that slash-separated path from a root, in hierarchy
// order, inactive objects included.
GameObject* FindByPath(std::string_view path);
// The first object of that name, in hierarchy order, inactive objects included, that
// satisfies `accept`.
GameObject* FindFirst(std::string_view name, const std::function<bool(GameObject&)>& accept);

}  // namespace retablo
