#pragma once
// The class registry: for every component class, its name, its fields and its operations
// that controls and scenario files may call, registered once in the class's own source.
// The same entries serve scene wiring (controls bound to operations), cloning (reference
// fields remapped into the clone), `dump`, `expect` and `call`.
//
// A class is registered under its qualified name, its namespaces below `retablo` and its
// own name (`BodyGuide::UIController`, `Button`), read from the type itself, and is found
// by that name exactly or by its own short name, which classes of two scenes may share.
// Classes register at start-up, but their entries are made the first time the registry is
// asked anything, in registration order: a run that never asks (`retablo scenes`) never
// builds them. Two registrations of one qualified name stop the program then.
//
//     RETABLO_CLASS(Rotacion, Behaviour) {
//         c.Field("horizontalAxis", &Rotacion::horizontalAxis);
//         c.Operation("Turn", &Rotacion::Turn);
//     }
#include "platform/engine/Color.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SourceSite.h"
#include "platform/engine/Value.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace retablo {

// What an operation takes, so a scenario's word can be turned into an argument.
struct ParamType {
    enum class Kind { Bool, Integer, Number, Numbers, Text, GameObject, Component, Other } kind = Kind::Other;
    const ClassInfo* component = nullptr;  // for Kind::Component, resolved late
    std::type_index type = typeid(void);
    // For Integer and Number: the values the parameter's type holds (whole numbers no
    // further from 0 than a double carries exactly). For Numbers: how many, and their shape.
    double lowest = 0, highest = 0;
    size_t count = 0;
    Value::Shape shape = Value::Shape::Plain;
};

// The range of values an arithmetic type takes from a Value without loss or overflow.
template <class T>
constexpr std::pair<double, double> ValueRange() {
    if constexpr (std::is_integral_v<T>) {
        constexpr double exact = 9007199254740992.0;  // 2^53
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
        // The largest value below 2^digits, exactly: 2^digits - 1 rounds up for 64 bits.
        constexpr double hi = std::numeric_limits<T>::digits >= 53 ? exact
                                                                    : static_cast<double>(std::numeric_limits<T>::max());
        return {lo < -exact ? -exact : lo, hi};
    } else {
        return {static_cast<double>(std::numeric_limits<T>::lowest()), static_cast<double>(std::numeric_limits<T>::max())};
    }
}

struct FieldInfo {
    std::string name;
    // What the field holds, as an operation's parameter would take it: what an expected
    // value must be, and what `describe` shows.
    ParamType type;
    std::function<Value(const Component&)> get;
    // Null for fields that hold no reference.
    std::function<void(Component&, const std::function<Object*(Object*)>&)> remap;
    // Gives a clone the original's value; null for read-only properties.
    std::function<void(Component& to, const Component& from)> copy;
};

struct OperationInfo {
    std::string name;
    std::vector<ParamType> params;
    std::function<void(Component&, const std::vector<Value>&)> invoke;
};

struct ClassInfo {
    std::string name;           // the class's own name: `UIController`
    std::string qualifiedName;  // with its namespaces below retablo: `BodyGuide::UIController`
    std::string registeredAt;   // the source file that registered it
    std::type_index type = typeid(void);
    std::type_index baseType = typeid(void);
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::function<Component&(GameObject&)> add;
    std::function<std::unique_ptr<Component>(const Component&)> clone;

    const ClassInfo* base() const;
    // Searches this class, then its bases.
    const FieldInfo* FindField(std::string_view n) const;
    const OperationInfo* FindOperation(std::string_view n) const;
    bool IsA(const ClassInfo& other) const;
    // Every field, the bases' first.
    std::vector<const FieldInfo*> AllFields() const;
    // The fields a copy remaps (those holding references), the bases' first: worked out once,
    // on first use, since cloning a list's cells asks for them of every component. Only the
    // main thread clones.
    const std::vector<const FieldInfo*>& RemapFields() const;
    // The fields a clone made from its class's fields takes from the original, the bases'
    // first: worked out once, on first use, like the remapped ones.
    const std::vector<const FieldInfo*>& CopiedFields() const;

private:
    mutable std::optional<std::vector<const FieldInfo*>> remapFields_;
    mutable std::optional<std::vector<const FieldInfo*>> copiedFields_;
};

// A class registered at start-up whose entry is not made yet: `build` makes it.
struct PendingClass {
    std::string name;
    const char* registeredAt;
    void (*build)(const PendingClass&);
    void (*describe)();  // the class's describe function, as build casts it back
};

class Registry {
public:
    // Stops the program, naming both registrations, when the qualified name is taken.
    static ClassInfo& Add(ClassInfo info);
    // Keeps the class to be built the first time the registry is asked anything (at once,
    // once it has been asked).
    static void Defer(PendingClass pending);
    // Add without building the pending classes first: for their own builds.
    static ClassInfo& AddPending(ClassInfo info);
    // By qualified name, exactly.
    static const ClassInfo* Find(std::string_view qualifiedName);
    // Every class of that short name, in registration order.
    static std::vector<const ClassInfo*> Named(std::string_view name);
    static const ClassInfo* Find(std::type_index type);
    // The most derived registered class of a component.
    static const ClassInfo* Of(const Component& c);
    static std::vector<const ClassInfo*> All();
};

// Conversions between field types and values.
template <class T, class = void>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
    static Value To(bool v) { return Value::Bool(v); }
    static bool From(const Value& v, bool& out) {
        if (v.kind != Value::Kind::Bool) return false;
        out = v.flag;
        return true;
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Bool;
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static Value To(T v) { return Value::Number(static_cast<double>(v)); }
    static bool From(const Value& v, T& out) {
        if (v.kind != Value::Kind::Number) return false;
        constexpr auto range = ValueRange<T>();
        if (!(v.number >= range.first && v.number <= range.second)) return false;
        out = static_cast<T>(v.number);
        return true;
    }
    static constexpr ParamType::Kind kind =
        std::is_integral_v<T> ? ParamType::Kind::Integer : ParamType::Kind::Number;
};

template <>
struct ValueTraits<std::string> {
    static Value To(const std::string& v) { return Value::Text(v); }
    static bool From(const Value& v, std::string& out) {
        if (v.kind != Value::Kind::Text) return false;
        out = v.text;
        return true;
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Text;
};

namespace detail {
// Numbers of a fixed count, read from a value of that many numbers that fit a float each.
template <size_t N>
bool FloatsFrom(const Value& v, float (&out)[N]) {
    if (v.kind != Value::Kind::Numbers || v.numbers.size() != N) return false;
    for (size_t i = 0; i < N; ++i) {
        if (!(std::fabs(v.numbers[i]) <= std::numeric_limits<float>::max())) return false;
        out[i] = static_cast<float>(v.numbers[i]);
    }
    return true;
}
}  // namespace detail

template <>
struct ValueTraits<glm::vec2> {
    static Value To(const glm::vec2& v) { return Value::Numbers({v.x, v.y}); }
    static bool From(const Value& v, glm::vec2& out) {
        float f[2];
        if (!detail::FloatsFrom(v, f)) return false;
        out = {f[0], f[1]};
        return true;
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Numbers;
    static constexpr size_t count = 2;
    static constexpr Value::Shape shape = Value::Shape::Plain;
};
template <>
struct ValueTraits<glm::vec3> {
    static Value To(const glm::vec3& v) { return Value::Numbers({v.x, v.y, v.z}); }
    static bool From(const Value& v, glm::vec3& out) {
        float f[3];
        if (!detail::FloatsFrom(v, f)) return false;
        out = {f[0], f[1], f[2]};
        return true;
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Numbers;
    static constexpr size_t count = 3;
    static constexpr Value::Shape shape = Value::Shape::Plain;
};
template <>
struct ValueTraits<glm::quat> {
    static Value To(const glm::quat& q) { return Value::Numbers({q.x, q.y, q.z, q.w}, Value::Shape::Rotation); }
    static bool From(const Value& v, glm::quat& out) {
        float f[4];
        if (!detail::FloatsFrom(v, f)) return false;
        out = glm::quat(f[3], f[0], f[1], f[2]);  // written x y z w
        return true;
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Numbers;
    static constexpr size_t count = 4;
    static constexpr Value::Shape shape = Value::Shape::Rotation;
};
template <>
struct ValueTraits<Color> {
    static Value To(const Color& c) { return Value::Numbers({c.r, c.g, c.b, c.a}); }
    static bool From(const Value& v, Color& out) {
        float f[4];
        if (!detail::FloatsFrom(v, f)) return false;
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Numbers;
    static constexpr size_t count = 4;
    static constexpr Value::Shape shape = Value::Shape::Plain;
};

template <class U>
struct ValueTraits<Ref<U>> {
    static Value To(const Ref<U>& r) { return Value::Ref(r.get()); }
    static bool From(const Value& v, Ref<U>& out) {
        if (v.kind == Value::Kind::None) {
            out.reset();
            return true;
        }
        auto* u = v.kind == Value::Kind::Object ? dynamic_cast<U*>(v.objectPtr()) : nullptr;
        if (!u) return false;
        out = Ref<U>(u);
        return true;
    }
    static void Remap(Ref<U>& r, const std::function<Object*(Object*)>& map) {
        if (auto* u = dynamic_cast<U*>(map(r.get()))) r = Ref<U>(u);
    }
    static constexpr ParamType::Kind kind =
        std::is_same_v<U, GameObject> ? ParamType::Kind::GameObject : ParamType::Kind::Component;
};

template <class T>
struct ListTraits {
    template <class L>
    static Value To(const L& list) {
        std::vector<Value> items;
        for (auto& e : list) items.push_back(ValueTraits<T>::To(e));
        return Value::List(std::move(items));
    }
};
template <class T>
struct ValueTraits<std::vector<T>> {
    static Value To(const std::vector<T>& v) { return ListTraits<T>::To(v); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <class T, size_t N>
struct ValueTraits<std::array<T, N>> {
    static Value To(const std::array<T, N>& v) { return ListTraits<T>::To(v); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};

// Records held through shared or owning pointers read as the record, none when empty.
template <class T>
    requires requires(const T& t) { ValueTraits<T>::To(t); }
struct ValueTraits<std::shared_ptr<T>> {
    static Value To(const std::shared_ptr<T>& p) { return p ? ValueTraits<T>::To(*p) : Value::None(); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
template <class T>
    requires requires(const T& t) { ValueTraits<T>::To(t); }
struct ValueTraits<std::unique_ptr<T>> {
    static Value To(const std::unique_ptr<T>& p) { return p ? ValueTraits<T>::To(*p) : Value::None(); }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};

template <class T>
struct IsRef : std::false_type {};
template <class U>
struct IsRef<Ref<U>> : std::true_type {};

namespace detail {
template <class T>
void RemapField(T& field, const std::function<Object*(Object*)>& map) {
    if constexpr (IsRef<T>::value) {
        ValueTraits<T>::Remap(field, map);
    } else if constexpr (requires { field.begin(); typename T::value_type; }) {
        if constexpr (IsRef<typename T::value_type>::value)
            for (auto& e : field) ValueTraits<typename T::value_type>::Remap(e, map);
    }
}
template <class T>
constexpr bool HoldsRefs() {
    if constexpr (IsRef<T>::value) return true;
    else if constexpr (requires { typename T::value_type; std::declval<T>().begin(); })
        return IsRef<typename T::value_type>::value;
    else return false;
}

// An argument as the operation takes it: a component parameter may be a reference or a
// pointer to the component.
template <class A>
struct Arg {
    using Plain = std::remove_cvref_t<A>;
    static constexpr bool pointer = std::is_pointer_v<Plain>;
    using Stored = std::conditional_t<pointer, Ref<std::remove_pointer_t<Plain>>, Plain>;
    static ParamType Type() {
        ParamType t;
        t.kind = ValueTraits<Stored>::kind;
        if constexpr (IsRef<Stored>::value) t.type = typeid(typename Stored::value_type);
        if constexpr (std::is_arithmetic_v<Stored> && !std::is_same_v<Stored, bool>)
            std::tie(t.lowest, t.highest) = ValueRange<Stored>();
        if constexpr (ValueTraits<Stored>::kind == ParamType::Kind::Numbers) {
            t.count = ValueTraits<Stored>::count;
            t.shape = ValueTraits<Stored>::shape;
        }
        return t;
    }
    static decltype(auto) Pass(Stored& s) {
        if constexpr (pointer) return s.get();
        else return (s);
    }
};
}  // namespace detail

template <class C>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class T>
    ClassBuilder& Field(std::string name, T C::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = detail::Arg<T>::Type();
        f.get = [member](const Component& c) { return ValueTraits<T>::To(static_cast<const C&>(c).*member); };
        if constexpr (detail::HoldsRefs<T>())
            f.remap = [member](Component& c, const std::function<Object*(Object*)>& map) {
                detail::RemapField(static_cast<C&>(c).*member, map);
            };
        f.copy = Copier(member);
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A field that reads as `read` makes of it (an enumeration read by its name, say).
    template <class T, class R>
    ClassBuilder& Field(std::string name, T C::*member, R read) {
        Property(std::move(name), [member, read](const C& c) { return read(c.*member); });
        info_.fields.back().copy = Copier(member);
        return *this;
    }

    // Clones are made new and take the registered fields' values (the bases' too), then
    // `rest` copies what no field holds. For classes whose scene-set state is their fields,
    // so that no copy constructor lists them a second time.
    ClassBuilder& CloneFromFields(void (*rest)(C& to, const C& from) = nullptr) {
        static_assert(std::is_default_constructible_v<C>);
        info_.clone = [info = &info_, rest](const Component& from) -> std::unique_ptr<Component> {
            auto to = std::make_unique<C>();
            if constexpr (std::is_base_of_v<Behaviour, C>) detail::CopyBehaviourState(*to, static_cast<const C&>(from));
            for (const FieldInfo* f : info->CopiedFields()) f->copy(*to, from);
            if (rest) rest(*to, static_cast<const C&>(from));
            return to;
        };
        return *this;
    }

    // A read-only property computed by the class.
    template <class G>
    ClassBuilder& Property(std::string name, G getter) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = detail::Arg<std::remove_cvref_t<std::invoke_result_t<G, const C&>>>::Type();
        f.get = [getter](const Component& c) {
            using T = std::remove_cvref_t<decltype(getter(static_cast<const C&>(c)))>;
            return ValueTraits<T>::To(getter(static_cast<const C&>(c)));
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    template <class... A>
    ClassBuilder& Operation(std::string name, void (C::*fn)(A...)) {
        OperationInfo op;
        op.name = std::move(name);
        op.params = {detail::Arg<A>::Type()...};
        op.invoke = [fn](Component& c, const std::vector<Value>& args) {
            Invoke<A...>(static_cast<C&>(c), fn, args, std::index_sequence_for<A...>{});
        };
        info_.operations.push_back(std::move(op));
        return *this;
    }

private:
    template <class T>
    static std::function<void(Component&, const Component&)> Copier(T C::*member) {
        if constexpr (std::is_copy_assignable_v<T>)
            return [member](Component& to, const Component& from) {
                static_cast<C&>(to).*member = static_cast<const C&>(from).*member;
            };
        else return nullptr;
    }
    template <class... A, size_t... I>
    static void Invoke(C& c, void (C::*fn)(A...), const std::vector<Value>& args, std::index_sequence<I...>) {
        std::tuple<typename detail::Arg<A>::Stored...> stored;
        bool ok = args.size() == sizeof...(A);
        ((ok = ok && ValueTraits<typename detail::Arg<A>::Stored>::From(args[I], std::get<I>(stored))), ...);
        if (!ok) throw std::invalid_argument("arguments do not fit the operation");
        (c.*fn)(detail::Arg<A>::Pass(std::get<I>(stored))...);
    }
    ClassInfo& info_;
};

// A type's name as the registry keeps it: demangled, without `retablo::` in front and
// without anonymous namespaces.
std::string QualifiedTypeName(const std::type_info& type);

// Says why on standard error and stops the program: for faults in how the program is
// put together, found as it starts.
[[noreturn]] void StopAtStartUp(const std::string& why);

template <class C, class Base>
void BuildClass(const PendingClass& pending) {
    ClassInfo info;
    info.name = pending.name;
    info.qualifiedName = QualifiedTypeName(typeid(C));
    info.registeredAt = pending.registeredAt;
    info.type = typeid(C);
    info.baseType = typeid(Base);
    if constexpr (std::is_default_constructible_v<C>)
        info.add = [](GameObject& g) -> Component& { return g.AddComponent<C>(); };
    if constexpr (std::is_copy_constructible_v<C>)
        info.clone = [](const Component& c) -> std::unique_ptr<Component> {
            return std::make_unique<C>(static_cast<const C&>(c));
        };
    ClassInfo& added = Registry::AddPending(std::move(info));
    ClassBuilder<C> builder(added);
    if (pending.describe) reinterpret_cast<void (*)(ClassBuilder<C>&)>(pending.describe)(builder);
}

template <class C, class Base>
bool RegisterClass(std::string name, void (*describe)(ClassBuilder<C>&),
                   SourceSite where = SourceSite::current()) {
    Registry::Defer({std::move(name), where.file_name(), &BuildClass<C, Base>, reinterpret_cast<void (*)()>(describe)});
    return true;
}

#define RETABLO_CLASS(Type, Base)                                                             \
    static void RetabloDescribe_##Type(::retablo::ClassBuilder<Type>& c);                     \
    [[maybe_unused]] static const bool retabloRegistered_##Type =                             \
        ::retablo::RegisterClass<Type, Base>(#Type, &RetabloDescribe_##Type);                 \
    static void RetabloDescribe_##Type([[maybe_unused]] ::retablo::ClassBuilder<Type>& c)

// Calls an operation by name on a component, with arguments already in value form.
// Returns false (and says why) when the class has no such operation or the arguments do
// not fit it.
bool InvokeOperation(Component& target, std::string_view operation, const std::vector<Value>& args,
                     std::string* why = nullptr);

}  // namespace retablo
