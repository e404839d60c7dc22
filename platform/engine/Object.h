#pragma once
// Base of everything a reference can point at: scene objects, components and assets.
// A Ref reads as absent once its object is destroyed, so behaviours never hold a dangling
// pointer and never own what they point at.
#include <memory>
#include <string>
#include <type_traits>

namespace retablo {

class Object;

namespace detail {
struct Life {
    Object* self;
};
}  // namespace detail

class Object {
public:
    virtual ~Object();
    // False once destruction has taken effect (never for a live object).
    bool alive() const { return life_->self != nullptr; }
    const std::shared_ptr<detail::Life>& life() const { return life_; }
    // The name an object reads as in paths and values.
    virtual std::string displayName() const = 0;

protected:
    Object() : life_(std::make_shared<detail::Life>(detail::Life{this})) {}
    // A copy is a new object with a life of its own.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    // Makes every reference to this object read as absent.
    void Kill() { life_->self = nullptr; }

private:
    std::shared_ptr<detail::Life> life_;
};

inline Object::~Object() { Kill(); }

template <class T>
class Ref {
public:
    using value_type = T;
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : life_(p ? p->life() : nullptr) {}
    Ref(T& p) : life_(p.life()) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : life_(other.lifeBlock()) {}

    T* get() const { return life_ && life_->self ? static_cast<T*>(life_->self) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { life_.reset(); }
    const std::shared_ptr<detail::Life>& lifeBlock() const { return life_; }

private:
    std::shared_ptr<detail::Life> life_;
};

// A reference to an object of unknown kind, checked on the way out.
template <class T>
T* As(Object* o) {
    return dynamic_cast<T*>(o);
}

}  // namespace retablo
