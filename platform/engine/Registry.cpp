#include "platform/engine/Registry.h"

#include <map>
#include <unordered_map>

namespace retablo {
namespace {
struct Store {
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::type_index, ClassInfo*> byType;
    std::map<std::string, ClassInfo*, std::less<>> byName;
};
Store& S() {
    static Store s;
    return s;
}
}  // namespace

ClassInfo& Registry::Add(ClassInfo info) {
    auto owned = std::make_unique<ClassInfo>(std::move(info));
    ClassInfo* p = owned.get();
    S().classes.push_back(std::move(owned));
    S().byType[p->type] = p;
    S().byName[p->name] = p;
    return *p;
}

const ClassInfo* Registry::Find(std::string_view name) {
    auto it = S().byName.find(name);
    return it == S().byName.end() ? nullptr : it->second;
}

const ClassInfo* Registry::Find(std::type_index type) {
    auto it = S().byType.find(type);
    return it == S().byType.end() ? nullptr : it->second;
}

const ClassInfo* Registry::Of(const Component& c) { return Find(std::type_index(typeid(c))); }

std::vector<const ClassInfo*> Registry::All() {
    std::vector<const ClassInfo*> out;
    for (auto& c : S().classes) out.push_back(c.get());
    return out;
}

const ClassInfo* ClassInfo::base() const { return Registry::Find(baseType); }

const FieldInfo* ClassInfo::FindField(std::string_view n) const {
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
    for (const ClassInfo* c = this; c; c = c->base())
        if (c == &other) return true;
    return false;
}

std::vector<const FieldInfo*> ClassInfo::AllFields() const {
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = this; c; c = c->base()) chain.insert(chain.begin(), c);
    std::vector<const FieldInfo*> out;
    for (auto* c : chain)
        for (auto& f : c->fields) out.push_back(&f);
    return out;
}

bool InvokeOperation(Component& target, std::string_view operation, const std::vector<Value>& args, std::string* why) {
    const ClassInfo* cls = Registry::Of(target);
    const OperationInfo* op = cls ? cls->FindOperation(operation) : nullptr;
    if (!op) {
        if (why) *why = "no operation " + std::string(operation) + (cls ? " on " + cls->name : "");
        return false;
    }
    try {
        op->invoke(target, args);
    } catch (const std::invalid_argument&) {
        if (why) *why = "the arguments do not fit " + std::string(operation);
        return false;
    }
    return true;
}

}  // namespace retablo
