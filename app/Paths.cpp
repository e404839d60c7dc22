// Paths into the running scenes, as `expect`, `dump` and commands write them.
#include "app/Scenario.h"
#include "app/Suggest.h"

#include "platform/engine/Asset.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Timeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_set>


namespace retablo {
namespace {

// Reads dotted paths such as Lamp.Light.color or @Score.items[2], and finds the objects and
// components they lead to. ScenePath::Read splits the text and checks its first names against the
// registry, without needing a scene; Resolve later finds the starting object or component and
// walks the segments through live values. StaticShape and CheckValue use the same parsed form to
// judge an expected value early. ObjectName builds on this for words that may be a plain name, a
// path or both, and PickInteractive adds a warning when a bare name is shared. Failures at run
// time are thrown as ScenarioFailure.
struct Segment {
    std::string name;
    bool indexed = false;
    // Has a meaning only when indexed is true; ParseSegment refuses negative numbers, so later
    // checks need to test just the upper end.
    long index = 0;
};

}  // namespace

// Parse fills in everything but the classes, which ScenePath::Read adds before it stores the
// result.
struct ScenePath::Parsed {
    bool byClass = false;
    std::string head;  // class name, object name or A/B/C
    std::vector<Segment> segments;
    // Stays empty when the path is just an object or goes on with an object property, which is how
    // later code tells those cases apart.
    ClassSet classes;  // of the head for @CLASS, of the first segment when it names a component
};

namespace {
using ParsedPath = ScenePath::Parsed;

// The properties every object has, in the order `dump` prints them; `child[I]` besides.
Value Vector3(const glm::vec3& v, Value::Shape s = Value::Shape::Plain) { return Value::Numbers({v.x, v.y, v.z}, s); }
// The numbers go out as x, y, z, w, the order that TypeName states for rotations.
Value Rotation(const glm::quat& r) { return Value::Numbers({r.x, r.y, r.z, r.w}, Value::Shape::Rotation); }

struct ObjectPropertyInfo {
    std::string_view name;
    Value (*read)(GameObject&);
};
// This table serves lookup, suggestions and Dump at once. A new row also needs a look at
// ShapeOfProperty, which takes names it doesn't list to be three numbers. The lambdas capture
// nothing, so they convert to the plain function pointers of the row type.
constexpr ObjectPropertyInfo kObjectProperties[] = {
    {"active", [](GameObject& g) { return Value::Bool(g.activeSelf()); }},
    {"activeInHierarchy", [](GameObject& g) { return Value::Bool(g.activeInHierarchy()); }},
    {"name", [](GameObject& g) { return Value::Text(g.name()); }},
    {"parent", [](GameObject& g) { return Value::Ref(g.parent()); }},
    {"childCount", [](GameObject& g) { return Value::Number(g.transform().childCount()); }},
    {"position", [](GameObject& g) { return Vector3(g.transform().position()); }},
    {"localPosition", [](GameObject& g) { return Vector3(g.transform().localPosition()); }},
    {"rotation", [](GameObject& g) { return Rotation(g.transform().rotation()); }},
    {"localRotation", [](GameObject& g) { return Rotation(g.transform().localRotation()); }},
    {"eulerAngles", [](GameObject& g) { return Vector3(g.transform().eulerAngles(), Value::Shape::Angles); }},
    {"localEulerAngles", [](GameObject& g) { return Vector3(g.transform().localEulerAngles(), Value::Shape::Angles); }},
    {"localScale", [](GameObject& g) { return Vector3(g.transform().localScale()); }},
    {"lossyScale", [](GameObject& g) { return Vector3(g.transform().lossyScale()); }},
};
// Not a row of the table because it can't be read without an index; Dump therefore leaves it out.
constexpr std::string_view kChild = "child";

const ObjectPropertyInfo* FindObjectProperty(std::string_view name) {
    for (const ObjectPropertyInfo& p : kObjectProperties)
        if (p.name == name) return &p;
    return nullptr;
}

bool IsObjectProperty(std::string_view name) { return name == kChild || FindObjectProperty(name); }

bool ParseSegment(std::string_view text, Segment& seg, std::string& why) {
    size_t open = text.find('[');
    // Without a bracket open is npos, and substr then takes the whole text as the name.
    seg.name = std::string(text.substr(0, open));
    if (seg.name.empty()) {
        why = "an empty segment";
        return false;
    }
    if (open == std::string_view::npos) return true;
    if (text.back() != ']') {
        // fmt rather than "literal" + std::string: GCC 12 at -O3 warns falsely of overlap there.
        why = fmt::format("\"{}\" must end with ]", text);
        return false;
    }
    // Takes what lies between the brackets. In "items[3]" open is 5 and the size 8, so one
    // character is taken from position 6: "3". A segment has a single index: "a[1][2]" gives
    // "1][2" here, not two numbers.
    std::string number(text.substr(open + 1, text.size() - open - 2));
    if (!ParseInteger(number, seg.index) || seg.index < 0) {
        why = "\"" + number + "\" is not an index";
        return false;
    }
    seg.indexed = true;
    return true;
}

// Splits the text by its dots without asking the registry. "@Score.items[2].count" gives byClass,
// the head Score and the segments items with index 2 and count.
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
    // Each round drops the part already read along with its dot, then finds the next one. A
    // trailing dot, as in "Lamp.", leaves an empty rest, which ParseSegment refuses.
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


// Being noreturn, it can end a function that has to return a value, as in ObjectProperty.
[[noreturn]] void Fail(const std::string& why) { throw ScenarioFailure(2, why); }

bool AnyIsA(const ClassInfo& of, const ClassSet& classes) {
    for (const ClassInfo* c : classes)
        if (of.IsA(*c)) return true;
    return false;
}

// The first class in the set that has the field decides; null means that none has it.
const FieldInfo* FieldOfAny(const ClassSet& classes, std::string_view name) {
    for (const ClassInfo* c : classes)
        if (const FieldInfo* f = c->FindField(name)) return f;
    return nullptr;
}

}  // namespace

// A short name can stand for several classes, so the result is a set. A name with :: is looked up
// in full and gives one class at most. An empty set means that the word names no usable class.
ClassSet ClassesNamed(std::string_view written) {
    ClassSet out;
    if (written.find("::") != std::string_view::npos) {
        if (const ClassInfo* c = Registry::Find(written)) out.push_back(c);
    } else {
        out = Registry::Named(written);
    }
    // Dropped after either kind of lookup, so that the word Object is not taken for a class in a
    // path or by describe.
    std::erase_if(out, [](const ClassInfo* c) { return c->qualifiedName == "Object"; });
    return out;
}

Component* FindFirstComponent(const ClassSet& classes) {
    Component* found = nullptr;
    for (GameObject* r : Engine::Instance().Roots()) {
        r->Walk([&](GameObject& g) {
            // Returning true goes on with the walk: an object about to be destroyed is passed over
            // but doesn't end the search.
            if (g.destroyPending()) return true;
            found = ComponentOn(g, classes);
            return found == nullptr;
        });
        // Returning false ends the walk of one root only; without this break the next root would
        // overwrite the find.
        if (found) break;
    }
    return found;
}

Component* FindFirstComponent(const ClassInfo& cls) { return FindFirstComponent(ClassSet{&cls}); }

// The order of the components on the object decides, not the order of the classes. Components
// without a registered class are skipped, and null means that none fits.
Component* ComponentOn(const GameObject& g, const ClassSet& classes) {
    for (auto& c : g.components()) {
        const ClassInfo* of = Registry::Of(*c);
        if (of && AnyIsA(*of, classes)) return c.get();
    }
    return nullptr;
}

Component* ComponentOn(const GameObject& g, const ClassInfo& cls) { return ComponentOn(g, ClassSet{&cls}); }

namespace {

Value ObjectProperty(GameObject& g, const Segment& seg) {
    const Transform& t = g.transform();
    const std::string& n = seg.name;
    if (n == kChild) {
        if (!seg.indexed) Fail("child needs an index, as in child[0]");
        // The index counts from 0: with two children child[1] is the last, and child[2] fails with
        // the count in the message.
        if (seg.index >= t.childCount())
            Fail(g.name() + " has " + std::to_string(t.childCount()) + " children, no child[" +
                 std::to_string(seg.index) + "]");
        return Value::Ref(&t.GetChild(static_cast<int>(seg.index)).gameObject());
    }
    if (seg.indexed) Fail(n + " takes no index");
    if (const ObjectPropertyInfo* p = FindObjectProperty(n)) return p->read(g);
    Fail("no property " + n + " on an object");
}

// Passes the value on untouched when the segment has no index, so callers can send every field
// through here. The where text serves the messages.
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
        // For a value that is no object o stays null, the casts below give null too, and control
        // reaches the record and list branches.
        Object* o = at.kind == Value::Kind::Object ? at.objectPtr() : nullptr;
        if (auto* g = dynamic_cast<GameObject*>(o)) {
            // Object properties come before classes, so a class called like one of them can't be
            // reached by that name here.
            if (IsObjectProperty(seg.name)) {
                at = ObjectProperty(*g, seg);
            } else if (ClassSet classes = ClassesNamed(seg.name); !classes.empty()) {
                // A component is not a list, so an index on it fails inside Index.
                at = Index(Value::Ref(ComponentOn(*g, classes)), seg, where + "." + seg.name);
            } else {
                Fail("no property or component " + seg.name + " on " + where);
            }
        } else if (auto* c = dynamic_cast<Component*>(o)) {
            const ClassInfo* cls = Registry::Of(*c);
            // Tested ahead of the fields, this leads from a component back to its object, where
            // properties and other components can follow.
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
        } else if (at.kind == Value::Kind::Record) {
            const Value* field = at.Field(seg.name);
            if (!field) Fail(where + " has no field " + seg.name);
            at = Index(*field, seg, where + "." + seg.name);
        } else if (at.kind == Value::Kind::List && seg.name == "count") {
            // Lists have this one property; their entries are reached by an index on the segment
            // that gave the list.
            at = Value::Number(static_cast<double>(at.items.size()));
        } else {
            Fail(where + " has no property " + seg.name);
        }
        where += "." + seg.name;
    }
    return at;
}

}  // namespace

GameObject* FindObjectWith(const std::string& name, const ClassSet& classes) {
    if (name.find('/') != std::string::npos) {
        // A name with a slash picks one object, which then has to carry one of the classes. A bare
        // name is searched with the class test inside, so an object of that name without the
        // component doesn't hide a later one that has it. An empty set accepts any object.
        GameObject* g = FindByPath(name);
        return g && (classes.empty() || ComponentOn(*g, classes)) ? g : nullptr;
    }
    return FindFirst(name, [&](GameObject& g) { return classes.empty() || ComponentOn(g, classes) != nullptr; });
}

GameObject* FindObjectWith(const std::string& name, const ClassInfo* cls) {
    return FindObjectWith(name, cls ? ClassSet{cls} : ClassSet{});
}

// Checks as much as the registry can tell without a scene, so that misspelt names are reported
// early, with a suggestion. On failure out keeps its former value, since it is assigned at the
// very end.
bool ScenePath::Read(const std::string& text, ScenePath& out, std::string& why) {
    auto p = std::make_shared<Parsed>();
    if (!Parse(text, *p, why)) return false;
    // Index of the segment that has to be a field of the classes: 0 for @Light.color, 1 for
    // Lamp.Light.color, where segment 0 names the component.
    size_t next = 0;
    if (p->byClass) {
        p->classes = ClassesNamed(p->head);
        if (p->classes.empty()) {
            std::vector<std::string> names;
            for (const ClassInfo* c : Registry::All()) names.push_back(c->name);
            why = "no class named " + p->head + DidYouMean(p->head, names);
            return false;
        }
    } else if (!p->segments.empty() && !IsObjectProperty(p->segments[0].name)) {
        p->classes = ClassesNamed(p->segments[0].name);
        if (p->classes.empty()) {
            std::vector<std::string> names;
            // Either a property or a class could have been meant, so both kinds of names are
            // offered as suggestions.
            for (const ObjectPropertyInfo& property : kObjectProperties) names.emplace_back(property.name);
            for (const ClassInfo* c : Registry::All()) names.push_back(c->name);
            why = "no property or component " + p->segments[0].name + " on an object" +
                  DidYouMean(p->segments[0].name, names);
            return false;
        }
        next = 1;
    }
    if (!p->classes.empty() && next < p->segments.size()) {
        const std::string& f = p->segments[next].name;
        // Just this one name is checked; what follows depends on the values found at run time and
        // is left to Walk. The word gameObject is no field but Walk understands it, so it passes.
        if (f != "gameObject" && !FieldOfAny(p->classes, f)) {
            std::vector<std::string> fields;
            for (const ClassInfo* c : p->classes)
                for (const FieldInfo* field : c->AllFields()) fields.push_back(field->name);
            why = "no field " + f + " on " + p->classes.front()->name + DidYouMean(f, fields);
            return false;
        }
    }
    out.text_ = text;
    out.parsed_ = std::move(p);
    return true;
}

namespace {
Value ResolveParsed(const ParsedPath& p) {
    if (p.byClass) {
        Component* c = FindFirstComponent(p.classes);
        if (!c) Fail("no " + p.head + " in the loaded scenes");
        return Walk(Value::Ref(c), p.segments, 0, "@" + p.head);
    }
    // Of several objects called Lamp, Lamp.Light starts from one that has a Light. If none has,
    // the lookup by name alone still finds the object, so the failure below is kept for names that
    // don't exist.
    GameObject* g = !p.classes.empty() ? FindObjectWith(p.head, p.classes) : nullptr;
    if (!g) g = FindByPath(p.head);
    if (!g) {
        ObjectName head;
        std::string ignored;
        // Read just to get at Suggestion; whether the head makes a good name no longer matters, so
        // the reason is dropped.
        ObjectName::Read(p.head, head, ignored);
        Fail("no object named " + p.head + head.Suggestion());
    }
    // Starts at segment 0 even when that names the component, because Walk looks the component up
    // on the object itself.
    return Walk(Value::Ref(g), p.segments, 0, p.head);
}
}  // namespace

Value ScenePath::Resolve() const {
    try {
        return ResolveParsed(*parsed_);
    } catch (ScenarioFailure& f) {
        if (f.path.empty()) f.path = text_;  // for the --json record
        // A bare throw passes on the same exception object, so the path set through the reference
        // goes with it.
        throw;
    }
}

namespace {
ValueShape ShapeOfType(const ParamType& t) {
    switch (t.kind) {
        case ParamType::Kind::Bool: return {ValueShape::Kind::Bool};
        case ParamType::Kind::Integer:
        case ParamType::Kind::Number: return {ValueShape::Kind::Number};
        case ParamType::Kind::Numbers: return {ValueShape::Kind::Numbers, t.count};
        default: return {};
    }
}

ValueShape ShapeOfProperty(std::string_view name) {
    if (name == "active" || name == "activeInHierarchy") return {ValueShape::Kind::Bool};
    if (name == "childCount") return {ValueShape::Kind::Number};
    if (name == "rotation" || name == "localRotation") return {ValueShape::Kind::Numbers, 4};
    if (name == "name" || name == "parent" || name == kChild) return {};
    // What remains are the positions, Euler angles and scales. A property of another shape needs
    // its own line above, or CheckValue would ask for three numbers.
    return {ValueShape::Kind::Numbers, 3};
}

// The one shape that the field has on every class, or Any.
ValueShape ShapeOfField(const ClassSet& classes, const std::string& field) {
    // Empty until a class with the field has been seen, which keeps "none yet" apart from a shape
    // that was found.
    std::optional<ValueShape> shape;
    for (const ClassInfo* c : classes) {
        const FieldInfo* f = c->FindField(field);
        if (!f) continue;
        ValueShape s = ShapeOfType(f->type);
        // When two classes disagree, it isn't known before the run which of them will be read, so
        // nothing is demanded of the value.
        if (shape && (shape->kind != s.kind || shape->count != s.count)) return {};
        shape = s;
    }
    return shape.value_or(ValueShape{});
}
}  // namespace

// Tells the shape of the value from the text of the path alone, for the forms where the type is
// certain: @Class.field, Object.property and Object.Class.field. For the rest it returns the
// default shape, which sets no demand.
ValueShape ScenePath::StaticShape() const {
    const Parsed& p = *parsed_;
    // A path without segments gives the object or component itself, and an index at the end gives
    // a list entry whose type isn't known here.
    if (p.segments.empty() || p.segments.back().indexed) return {};
    if (p.byClass) return p.segments.size() == 1 ? ShapeOfField(p.classes, p.segments[0].name) : ValueShape{};
    if (p.segments.size() == 1 && IsObjectProperty(p.segments[0].name)) return ShapeOfProperty(p.segments[0].name);
    if (p.segments.size() == 2 && !p.classes.empty() && !p.segments[0].indexed)
        return ShapeOfField(p.classes, p.segments[1].name);
    return {};
}

ValueShape ShapeOf(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Bool: return {ValueShape::Kind::Bool};
        case Value::Kind::Number: return {ValueShape::Kind::Number};
        case Value::Kind::Numbers: return {ValueShape::Kind::Numbers, v.numbers.size()};
        default: return {};
    }
}

// Returns an empty text when the value could fit the shape, otherwise the full message. It judges
// the form alone and compares nothing.
std::string CheckValue(const ValueShape& shape, const std::string& value, const std::string& path) {
    const std::string cannot = "\"" + value + "\" cannot be the value of " + path + ", which is ";
    // An empty reference on the way reads as none, whatever the field holds.
    if (value == "none") return "";
    double d;
    switch (shape.kind) {
        case ValueShape::Kind::Any: return "";
        case ValueShape::Kind::Bool:
            return value == "true" || value == "false" ? "" : cannot + "true or false";
        case ValueShape::Kind::Number: return ParseNumber(value, d) ? "" : cannot + "a number";
        case ValueShape::Kind::Numbers: {
            size_t n = 0;
            for (size_t at = 0; at < value.size();) {
                const size_t from = value.find_first_not_of(" \t", at);
                if (from == std::string::npos) break;
                // At the last number find_first_of gives npos; taking the smaller of that and the
                // size puts at on the end, which also ends the loop. So "1 2  3" counts three
                // numbers despite the double blank, and "1 2" fails where three are wanted.
                at = std::min(value.find_first_of(" \t", from), value.size());
                if (!ParseNumber(value.substr(from, at - from), d)) return cannot + fmt::format("{} numbers", shape.count);
                ++n;
            }
            return n == shape.count ? "" : cannot + fmt::format("{} numbers", shape.count);
        }
    }
    return "";
}

// Resolves the path once and spreads the result into pairs of path and value, one level deep. An
// object gives its properties and then the fields of its components; a component or a record gives
// its fields.
std::vector<std::pair<std::string, Value>> ScenePath::Dump() const {
    const std::string& path = text_;
    Value v = Resolve();
    std::vector<std::pair<std::string, Value>> out;
    auto fields = [&](Component& c, const std::string& prefix) {
        const ClassInfo* cls = Registry::Of(c);
        if (!cls) return;
        for (const FieldInfo* f : cls->AllFields()) out.emplace_back(prefix + f->name, f->get(c));
    };
    Object* o = v.kind == Value::Kind::Object ? v.objectPtr() : nullptr;
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        for (const ObjectPropertyInfo& p : kObjectProperties)
            out.emplace_back(path + "." + std::string(p.name), p.read(*g));
        // A class reads by its own name, or by its qualified one where two on the object share it.
        auto shared = [&](const ClassInfo& cls) {
            // The count includes the component asked about, so a name is shared from 2 upwards.
            int n = 0;
            for (auto& other : g->components())
                if (const ClassInfo* o = Registry::Of(*other); o && o->name == cls.name) ++n;
            return n > 1;
        };
        for (auto& c : g->components())
            if (const ClassInfo* cls = Registry::Of(*c))
                fields(*c, path + "." + (shared(*cls) ? cls->qualifiedName : cls->name) + ".");
    } else if (auto* c = dynamic_cast<Component*>(o)) {
        fields(*c, path + ".");
    } else if (v.kind == Value::Kind::Record) {
        // The names and items of a record run in parallel, so one index serves both.
        for (size_t i = 0; i < v.items.size(); ++i) out.emplace_back(path + "." + v.names[i], v.items[i]);
    } else {
        // Anything else, such as a number, a text or a list, becomes a single entry under the path
        // as written.
        out.emplace_back(path, std::move(v));
    }
    return out;
}

// Sorts the word into one of three cases: with @ it is a path and nothing else, with a dot that
// reads as a path it may be either, otherwise it is a name. Only an empty word or a bad @ path is
// refused.
bool ObjectName::Read(const std::string& word, ObjectName& out, std::string& why) {
    out = ObjectName{};
    out.text_ = word;
    if (word.empty()) {
        why = "an empty name";
        return false;
    }
    if (word.front() == '@') {
        out.path_ = true;
        out.mayBeName_ = false;
        return ScenePath::Read(word, out.scenePath_, why);
    }
    // A dotted word that is no path (a name with a dot in it) stays a name.
    std::string ignored;
    out.path_ = word.find('.') != std::string::npos && ScenePath::Read(word, out.scenePath_, ignored);
    return true;
}

// Needs a scenePath_ that was read successfully. Find and FindComponent see to that by coming here
// only for @ words or when path_ is set.
ObjectName::Found ObjectName::Follow() const {
    Value v = scenePath_.Resolve();
    Object* o = v.kind == Value::Kind::Object ? v.objectPtr() : nullptr;
    if (auto* g = dynamic_cast<GameObject*>(o)) return {g, nullptr};
    // The component is kept beside its object so that FindComponent can give back the very one the
    // path named.
    if (auto* c = dynamic_cast<Component*>(o)) return {&c->gameObject(), c};
    if (v.kind == Value::Kind::None) Fail(text_ + " is none");
    Fail(text_ + " leads to " + v.ToString() + ", not an object or a component");
}

namespace {
// Climbs from the object to its root, putting each parent in front, which gives a path like
// Panel/Row/Button.
std::string PathOf(const GameObject& g) {
    std::string path = g.name();
    for (const GameObject* p = g.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}
// Gathers the matches in hierarchy order, parents before children, inactive objects included.
void Named(GameObject& g, const std::string& name, const std::function<bool(GameObject&)>& carries,
           std::vector<GameObject*>& out) {
    if (g.name() == name && carries(g)) out.push_back(&g);
    for (auto& child : g.children()) Named(*child, name, carries, out);
}
}  // namespace

namespace {
void WarnSharedName(const std::string& command, const ObjectName& name, GameObject& picked,
                    const std::function<bool(GameObject&)>& carries) {
    std::vector<GameObject*> all;
    for (GameObject* root : Engine::Instance().Roots()) Named(*root, picked.name(), carries, all);
    // With a single match there was no other object to choose, so a warning about shared names
    // would mislead.
    if (all.size() < 2) return;
    std::string others;
    for (GameObject* g : all)
        if (g != &picked) others += (others.empty() ? "" : ", ") + PathOf(*g);
    // The reason given depends on the pick: an active object is said to be one that cannot be
    // worked, any other is called inactive.
    Timeline::Write(TimelineKind::Warning,
                    fmt::format("{} {}: {} objects are named {}; the one taken, {}, {}; the others: {}", command,
                                name.text(), all.size(), picked.name(), PathOf(picked),
                                picked.activeInHierarchy() ? "cannot be worked" : "is inactive", others));
}
}  // namespace

GameObject* PickInteractive(const std::string& command, const ObjectName& name,
                            const std::function<bool(GameObject&)>& carries,
                            const std::function<bool(GameObject&)>& usable) {
    // The pick rests on carries alone. An object that fails usable is still returned, at most with
    // a warning, and null is left for the caller to report.
    GameObject* g = name.Find(carries);
    // A path names its object on purpose; only a bare name leaves the pick to hierarchy order.
    if (g && name.plainName() && !usable(*g)) WarnSharedName(command, name, *g, carries);
    return g;
}

// Only the last part of a path is compared with names in the scene; what stands before it is
// repeated as written. For "UI/Buton" the prefix is "UI/" and the part looked up is "Buton", so a
// near name Button is offered as 'UI/Button'.
std::string ObjectName::Suggestion(const std::function<bool(GameObject&)>& carries) const {
    const size_t slash = text_.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : text_.substr(0, slash + 1);
    const std::string last = text_.substr(prefix.size());
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (GameObject* root : Engine::Instance().Roots())
        root->Walk([&](GameObject& g) {
            // The order of the tests matters: a name enters seen only after its object has passed
            // the others, so a rejected object doesn't keep out a later one of the same name.
            if (!g.destroyPending() && (!carries || carries(g)) && seen.insert(g.name()).second)
                names.push_back(g.name());
            return true;
        });
    const std::string near = Nearest(last, names);
    // A nearest name equal to the one written would repeat what already failed, so nothing is
    // suggested.
    return near.empty() || near == last ? "" : " (did you mean '" + prefix + near + "'?)";
}

// Tries the word as a name first and as a path second, so an object whose name has a dot wins over
// the path reading. Null means that nothing was accepted, but a path that leads to no object
// throws from Follow.
GameObject* ObjectName::Find(const std::function<bool(GameObject&)>& accepts) const {
    if (mayBeName_) {
        GameObject* g = FindFirst(text_, accepts);
        if (!g && text_.find('/') != std::string::npos) g = FindByPath(text_);
        // Asked again because FindByPath, unlike FindFirst, takes no test.
        if (g && accepts(*g)) return g;
        if (!path_) return nullptr;
    }
    GameObject* g = Follow().object;
    return accepts(*g) ? g : nullptr;
}

// Like Find, but the object has to carry one of the classes for the name reading to count;
// otherwise a word that is also a path is followed.
Component* ObjectName::FindComponent(const ClassSet& classes) const {
    if (mayBeName_) {
        if (GameObject* g = FindObjectWith(text_, classes)) return ComponentOn(*g, classes);
        if (!path_) return nullptr;
    }
    Found f = Follow();
    // A path that ends at a component means that component: if its class doesn't fit, the answer
    // is null and the others on the same object are not searched.
    if (f.component) {
        const ClassInfo* of = Registry::Of(*f.component);
        return of && AnyIsA(*of, classes) ? f.component : nullptr;
    }
    return ComponentOn(*f.object, classes);
}

}  // namespace retablo
