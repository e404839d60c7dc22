/*
 * Holds the entries of the component classes and answers look-ups by type, qualified name or short
 * name. Defer queues a class; the first look-up, through S(), runs the queued builds in order, and
 * each adds its entry with AddPending. Entries are never removed, so the pointers handed out stay
 * valid. A class knows its base only by type, so searches for fields and operations climb from
 * derived to base through the registry.
 */
#include "platform/engine/Registry.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace retablo {
namespace {
// The vector owns the entries and the maps only point at them; each entry has its own allocation,
// so its address holds when the vector grows.
struct Store {
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::type_index, ClassInfo*> byType;
    std::map<std::string, ClassInfo*, std::less<>> byQualifiedName;
    std::multimap<std::string, ClassInfo*, std::less<>> byName;
};
// Never destroyed at exit: nothing needs its entries freed, and code that runs at exit may
// still look a class up.
Store& Entries() {
    static Store* s = new Store;
    return *s;
}

struct Pending {
    std::vector<PendingClass> classes;
    // Recursive because a class's build may look something up, which enters S() again on the same
    // thread.
    std::recursive_mutex mutex;
    // Set while the queue runs, so that a nested look-up does not start it over.
    bool building = false;
    std::atomic<bool> built{false};
};
Pending& P() {
    static Pending* p = new Pending;
    return *p;
}

// The store, with every class registered so far built into it. A look-up made while the
// classes are being built (by a class's own description) sees those built before it.
Store& S() {
    Pending& p = P();
    // The acquire pairs with the release below: a thread that sees built set also sees the
    // finished entries and needs no lock.
    if (!p.built.load(std::memory_order_acquire)) {
        std::lock_guard lock(p.mutex);
        if (!p.built.load(std::memory_order_relaxed) && !p.building) {
            p.building = true;
            // The size is read on each round, so a class deferred by a build is reached in the
            // same pass.
            for (size_t i = 0; i < p.classes.size(); ++i) p.classes[i].build(p.classes[i]);
            p.classes.clear();
            p.classes.shrink_to_fit();
            p.built.store(true, std::memory_order_release);
        }
    }
    return Entries();
}
}  // namespace

void Registry::Defer(PendingClass pending) {
    Pending& p = P();
    std::lock_guard lock(p.mutex);
    if (p.built.load(std::memory_order_relaxed)) pending.build(pending);
    else p.classes.push_back(std::move(pending));
}

ClassInfo& Registry::Add(ClassInfo info) {
    // Builds the queued classes first, so they come earlier in order and a name clash with one of
    // them is found here.
    S();
    return AddPending(std::move(info));
}

std::string QualifiedTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    constexpr std::string_view anonymous = "(anonymous namespace)::", top = "retablo::";
    // For example, retablo::(anonymous namespace)::Foo becomes retablo::Foo here, then Foo once
    // the leading namespace is cut.
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
    if (name.starts_with(top)) name.erase(0, top.size());
    return name;
}

void StopAtStartUp(const std::string& why) {
    std::fprintf(stderr, "retablo: %s\n", why.c_str());
    std::fflush(stderr);
    std::abort();
}

ClassInfo& Registry::AddPending(ClassInfo info) {
    Store& store = Entries();
    // An entry without a qualified name goes by its short name, which must then be unique among
    // qualified names.
    if (info.qualifiedName.empty()) info.qualifiedName = info.name;
    if (auto it = store.byQualifiedName.find(info.qualifiedName); it != store.byQualifiedName.end())
        StopAtStartUp("two classes are registered as " + info.qualifiedName + ": one in " +
                      it->second->registeredAt + ", one in " + info.registeredAt);
    auto owned = std::make_unique<ClassInfo>(std::move(info));
    ClassInfo* p = owned.get();
    store.classes.push_back(std::move(owned));
    store.byType[p->type] = p;
    store.byQualifiedName[p->qualifiedName] = p;
    store.byName.emplace(p->name, p);
    return *p;
}

const ClassInfo* Registry::Find(std::string_view qualifiedName) {
    auto it = S().byQualifiedName.find(qualifiedName);
    return it == S().byQualifiedName.end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> Registry::Named(std::string_view name) {
    std::vector<const ClassInfo*> out;
    // A multimap keeps equal keys in the order they were inserted, which gives registration order.
    auto [from, to] = S().byName.equal_range(name);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
    return out;
}

const ClassInfo* Registry::Find(std::type_index type) {
    auto it = S().byType.find(type);
    return it == S().byType.end() ? nullptr : it->second;
}

const ClassInfo* Registry::Of(const Component& c) {
    if (const ClassInfo* known = c.class_.load(std::memory_order_relaxed)) return known;
    // Looks up the object's exact dynamic type: a subclass that is not registered itself gives
    // null, not its nearest registered base. Null is not remembered, so the next call asks again.
    const ClassInfo* found = Find(std::type_index(typeid(c)));
    // Classes are registered as the program and its modules load, never taken away: a class
    // found stays the component's.
    if (found) c.class_.store(found, std::memory_order_relaxed);
    return found;
}

std::vector<const ClassInfo*> Registry::All() {
    std::vector<const ClassInfo*> out;
    for (auto& c : S().classes) out.push_back(c.get());
    return out;
}

// Null when the base type has no entry, which is what ends every walk up the chain.
const ClassInfo* ClassInfo::base() const { return Registry::Find(baseType); }

const FieldInfo* ClassInfo::FindField(std::string_view n) const {
    // The nearest class wins: a field here hides one of the same name in a base.
    for (const ClassInfo* c = this; c; c = c->base())
        for (auto& f : c->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* ClassInfo::FindOperation(std::string_view n) const {
    for (const ClassInfo* c = this; c; c = c->base())
        for (auto& o : c->operations)
            if (o.name == n) return &o;
    return nullptr;
}

bool ClassInfo::IsA(const ClassInfo& other) const {
    // Each step compares addresses, so a class counts as being itself.
    for (const ClassInfo* c = this; c; c = c->base())
        if (c == &other) return true;
    return false;
}

std::vector<const FieldInfo*> ClassInfo::AllFields() const {
    std::vector<const ClassInfo*> chain;
    // Inserting at the front turns the upward walk round: for C under B under A the chain grows as
    // C, then B C, then A B C.
    for (const ClassInfo* c = this; c; c = c->base()) chain.insert(chain.begin(), c);
    std::vector<const FieldInfo*> out;
    for (auto* c : chain)
        for (auto& f : c->fields) out.push_back(&f);
    return out;
}

const std::vector<const FieldInfo*>& ClassInfo::RemapFields() const {
    // The list is kept after the first call, so fields added later to this class or a base would
    // not appear in it.
    if (!remapFields_) {
        std::vector<const FieldInfo*> fields;
        for (const FieldInfo* f : AllFields())
            if (f->remap) fields.push_back(f);
        remapFields_ = std::move(fields);
    }
    return *remapFields_;
}

const std::vector<const FieldInfo*>& ClassInfo::CopiedFields() const {
    if (!copiedFields_) {
        std::vector<const FieldInfo*> fields;
        // Read-only properties have no copy function and are left out, so callers can call copy
        // without checking.
        for (const FieldInfo* f : AllFields())
            if (f->copy) fields.push_back(f);
        copiedFields_ = std::move(fields);
    }
    return *copiedFields_;
}

bool InvokeOperation(Component& target, std::string_view operation, const std::vector<Value>& args, std::string* why) {
    const ClassInfo* cls = Registry::Of(target);
    const OperationInfo* op = cls ? cls->FindOperation(operation) : nullptr;
    if (!op) {
        // Reads like "no operation Turn on Rotacion"; the class part is dropped when the
        // component's class is not registered.
        if (why) *why = "no operation " + std::string(operation) + (cls ? " on " + cls->name : std::string());
        return false;
    }
    // Arguments are all converted before the operation is called, so a misfit leaves the target
    // untouched. Exceptions of other types pass through to the caller.
    try {
        op->invoke(target, args);
    } catch (const std::invalid_argument&) {
        if (why) *why = "the arguments do not fit " + std::string(operation);
        return false;
    }
    return true;
}

}  // namespace retablo
