// Paths into the running scenes, as `expect`, `dump` and commands write them.
#include "app/Scenario.h"

#include "platform/engine/Asset.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"

#include <set>

namespace retablo {
namespace {

struct Segment {
    std::string name;
    bool indexed = false;
    long index = 0;
};

struct ParsedPath {
    bool byClass = false;
    std::string head;  // class name, object name or A/B/C
    std::vector<Segment> segments;
};

const std::set<std::string, std::less<>>& ObjectProperties() {
    static const std::set<std::string, std::less<>> names = {
        "active", "activeInHierarchy", "name", "parent", "childCount", "child", "position", "localPosition",
        "rotation", "localRotation", "eulerAngles", "localEulerAngles", "localScale", "lossyScale"};
    return names;
}

bool ParseSegment(std::string_view text, Segment& seg, std::string& why) {
    size_t open = text.find('[');
    seg.name = std::string(text.substr(0, open));
    if (seg.name.empty()) {
        why = "an empty segment";
        return false;
    }
    if (open == std::string_view::npos) return true;
    if (text.back() != ']') {
        why = "\"" + std::string(text) + "\" must end with ]";
        return false;
    }
    std::string number(text.substr(open + 1, text.size() - open - 2));
    if (!ParseInteger(number, seg.index) || seg.index < 0) {
        why = "\"" + number + "\" is not an index";
        return false;
    }
    seg.indexed = true;
    return true;
}

bool Parse(const std::string& path, ParsedPath& out, std::string& why) {
    out = ParsedPath{};
    std::string_view p = path;
    if (p.empty()) {
        why = "an empty path";
        return false;
    }
    if (p.front() == '@') {
        out.byClass = true;
        p.remove_prefix(1);
    }
    size_t dot = p.find('.');
    out.head = std::string(p.substr(0, dot));
    if (out.head.empty()) {
        why = "the path \"" + path + "\" has no head";
        return false;
    }
    while (dot != std::string_view::npos) {
        p.remove_prefix(dot + 1);
        dot = p.find('.');
        Segment seg;
        if (!ParseSegment(p.substr(0, dot), seg, why)) {
            why = "in \"" + path + "\": " + why;
            return false;
        }
        out.segments.push_back(std::move(seg));
    }
    return true;
}

const ClassInfo* ComponentClass(const std::string& name) {
    const ClassInfo* cls = Registry::Find(name);
    return cls && cls->name != "Object" ? cls : nullptr;
}

[[noreturn]] void Fail(const std::string& why) { throw ScenarioFailure(2, why); }

}  // namespace

Component* FindFirstComponent(const ClassInfo& cls) {
    Component* found = nullptr;
    for (GameObject* r : Engine::Instance().Roots()) {
        r->Walk([&](GameObject& g) {
            if (g.destroyPending()) return true;
            for (auto& c : g.components()) {
                const ClassInfo* of = Registry::Of(*c);
                if (of && of->IsA(cls)) {
                    found = c.get();
                    return false;
                }
            }
            return true;
        });
        if (found) break;
    }
    return found;
}

Component* ComponentOn(const GameObject& g, const ClassInfo& cls) {
    for (auto& c : g.components()) {
        const ClassInfo* of = Registry::Of(*c);
        if (of && of->IsA(cls)) return c.get();
    }
    return nullptr;
}

namespace {

Value ObjectProperty(GameObject& g, const Segment& seg) {
    const Transform& t = g.transform();
    auto v3 = [](const glm::vec3& v, Value::Shape s = Value::Shape::Plain) {
        return Value::Numbers({v.x, v.y, v.z}, s);
    };
    auto q = [](const glm::quat& r) { return Value::Numbers({r.x, r.y, r.z, r.w}, Value::Shape::Rotation); };
    const std::string& n = seg.name;
    if (n == "child") {
        if (!seg.indexed) Fail("child needs an index, as in child[0]");
        if (seg.index >= t.childCount())
            Fail(g.name() + " has " + std::to_string(t.childCount()) + " children, no child[" +
                 std::to_string(seg.index) + "]");
        return Value::Ref(&t.GetChild(static_cast<int>(seg.index)).gameObject());
    }
    if (seg.indexed) Fail(n + " takes no index");
    if (n == "active") return Value::Bool(g.activeSelf());
    if (n == "activeInHierarchy") return Value::Bool(g.activeInHierarchy());
    if (n == "name") return Value::Text(g.name());
    if (n == "parent") return Value::Ref(g.parent());
    if (n == "childCount") return Value::Number(t.childCount());
    if (n == "position") return v3(t.position());
    if (n == "localPosition") return v3(t.localPosition());
    if (n == "rotation") return q(t.rotation());
    if (n == "localRotation") return q(t.localRotation());
    if (n == "eulerAngles") return v3(t.eulerAngles(), Value::Shape::Angles);
    if (n == "localEulerAngles") return v3(t.localEulerAngles(), Value::Shape::Angles);
    if (n == "localScale") return v3(t.localScale());
    if (n == "lossyScale") return v3(t.lossyScale());
    Fail("no property " + n + " on an object");
}

Value Index(const Value& v, const Segment& seg, const std::string& where) {
    if (!seg.indexed) return v;
    if (v.kind != Value::Kind::List) Fail(where + " is not a list");
    if (seg.index >= static_cast<long>(v.items.size()))
        Fail(where + " has " + std::to_string(v.items.size()) + " entries, no [" + std::to_string(seg.index) + "]");
    return v.items[static_cast<size_t>(seg.index)];
}

// Walks the segments from a value; objects and components open further segments.
Value Walk(Value at, const std::vector<Segment>& segs, size_t from, std::string where) {
    for (size_t i = from; i < segs.size(); ++i) {
        const Segment& seg = segs[i];
        if (at.kind == Value::Kind::None) return at;  // an empty reference reads as none all the way
        Object* o = at.kind == Value::Kind::Object ? at.objectPtr() : nullptr;
        if (auto* g = dynamic_cast<GameObject*>(o)) {
            if (ObjectProperties().count(seg.name)) {
                at = ObjectProperty(*g, seg);
            } else if (const ClassInfo* cls = ComponentClass(seg.name)) {
                at = Index(Value::Ref(ComponentOn(*g, *cls)), seg, where + "." + seg.name);
            } else {
                Fail("no property or component " + seg.name + " on " + where);
            }
        } else if (auto* c = dynamic_cast<Component*>(o)) {
            const ClassInfo* cls = Registry::Of(*c);
            if (seg.name == "gameObject") {
                at = Value::Ref(&c->gameObject());
            } else if (const FieldInfo* f = cls ? cls->FindField(seg.name) : nullptr) {
                at = Index(f->get(*c), seg, where + "." + seg.name);
            } else {
                Fail("no field " + seg.name + " on " + (cls ? cls->name : std::string("a component")));
            }
        } else if (auto* a = dynamic_cast<Asset*>(o)) {
            if (seg.name != "name") Fail("an asset has only a name, no " + seg.name);
            at = Value::Text(a->name());
        } else if (at.kind == Value::Kind::List && seg.name == "count") {
            at = Value::Number(static_cast<double>(at.items.size()));
        } else {
            Fail(where + " has no property " + seg.name);
        }
        where += "." + seg.name;
    }
    return at;
}

}  // namespace

GameObject* FindObjectWith(const std::string& name, const ClassInfo* cls) {
    if (name.find('/') != std::string::npos) {
        GameObject* g = FindByPath(name);
        return g && (!cls || ComponentOn(*g, *cls)) ? g : nullptr;
    }
    return FindFirst(name, [cls](GameObject& g) { return !cls || ComponentOn(g, *cls) != nullptr; });
}

std::string CheckPath(const std::string& path) {
    ParsedPath p;
    std::string why;
    if (!Parse(path, p, why)) return why;
    const ClassInfo* cls = nullptr;
    size_t next = 0;
    if (p.byClass) {
        cls = ComponentClass(p.head);
        if (!cls) return "no class named " + p.head;
    } else if (!p.segments.empty() && !ObjectProperties().count(p.segments[0].name)) {
        cls = ComponentClass(p.segments[0].name);
        if (!cls) return "no property or component " + p.segments[0].name + " on an object";
        next = 1;
    }
    if (cls && next < p.segments.size()) {
        const std::string& f = p.segments[next].name;
        if (f != "gameObject" && !cls->FindField(f)) return "no field " + f + " on " + cls->name;
    }
    return "";
}

Value ResolvePath(const std::string& path) {
    ParsedPath p;
    std::string why;
    if (!Parse(path, p, why)) Fail(why);
    if (p.byClass) {
        const ClassInfo* cls = ComponentClass(p.head);
        if (!cls) Fail("no class named " + p.head);
        Component* c = FindFirstComponent(*cls);
        if (!c) Fail("no " + p.head + " in the loaded scenes");
        return Walk(Value::Ref(c), p.segments, 0, "@" + p.head);
    }
    const ClassInfo* cls = p.segments.empty() ? nullptr : ComponentClass(p.segments[0].name);
    if (!p.segments.empty() && ObjectProperties().count(p.segments[0].name)) cls = nullptr;
    GameObject* g = cls ? FindObjectWith(p.head, cls) : nullptr;
    if (!g) g = FindByPath(p.head);
    if (!g) Fail("no object named " + p.head);
    return Walk(Value::Ref(g), p.segments, 0, p.head);
}

std::vector<std::pair<std::string, std::string>> DumpPath(const std::string& path) {
    Value v = ResolvePath(path);
    std::vector<std::pair<std::string, std::string>> out;
    auto fields = [&](Component& c, const std::string& prefix) {
        const ClassInfo* cls = Registry::Of(c);
        if (!cls) return;
        for (const FieldInfo* f : cls->AllFields()) out.emplace_back(prefix + f->name, f->get(c).ToString());
    };
    Object* o = v.kind == Value::Kind::Object ? v.objectPtr() : nullptr;
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        for (const char* prop : {"active", "activeInHierarchy", "name", "parent", "childCount", "position",
                                 "localPosition", "rotation", "localRotation", "eulerAngles", "localEulerAngles",
                                 "localScale"}) {
            Segment seg{prop};
            out.emplace_back(path + "." + prop, ObjectProperty(*g, seg).ToString());
        }
        for (auto& c : g->components())
            if (const ClassInfo* cls = Registry::Of(*c)) fields(*c, path + "." + cls->name + ".");
    } else if (auto* c = dynamic_cast<Component*>(o)) {
        fields(*c, path + ".");
    } else {
        out.emplace_back(path, v.ToString());
    }
    return out;
}

}  // namespace retablo
