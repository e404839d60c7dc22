// The language, discoverable from inside a scenario or the REPL: `help`, `tree`, `describe`.
#include "app/Scenario.h"
#include "app/Suggest.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace retablo {

// Provides the commands that explain the scenario language and the running scene, plus a few text
// helpers that other code can call. Each command is registered with a lambda that checks the words
// of a line and returns either an error text or a closure to run later. So a wrong command or
// class name is reported while the line is read, whereas objects are looked up when the closure
// runs. The closures send their output through Line, which writes plain text or JSON according to
// the runner. Type names come from TypeName, so fields and operation parameters read alike.
std::string TypeName(const ParamType& t) {
    switch (t.kind) {
        case ParamType::Kind::Bool: return "bool";
        case ParamType::Kind::Integer: return "whole number";
        case ParamType::Kind::Number: return "number";
        case ParamType::Kind::Numbers:
            return t.shape == Value::Shape::Rotation ? "rotation (x y z w)"
                   : t.shape == Value::Shape::Angles ? "angles (3 numbers)"
                                                     : std::to_string(t.count) + " numbers";
        case ParamType::Kind::Text: return "text";
        case ParamType::Kind::GameObject: return "object";
        case ParamType::Kind::Component: {
            // The registry may not know the type; the general word "component" then stands in for
            // the class name.
            const ClassInfo* cls = Registry::Find(t.type);
            return cls ? cls->name : "component";
        }
        // With no default case, a compiler can warn when a new kind is left out of this switch.
        case ParamType::Kind::Other: break;
    }
    return "value";
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const CommandInfo* c : AllCommands()) names.push_back(c->name);
    return names;
}

std::string CommandTableMarkdown() {
    std::string table = "| command | usage |\n| --- | --- |\n";
    for (const CommandInfo* c : AllCommands()) {
        std::string usage = c->usage;
        // A bare | would end the table cell. The step of 2 passes both the backslash and the pipe:
        // "a|b" has its pipe at 1, becomes "a\|b", and the search goes on at 3. A step of 1 would
        // find the same pipe again and never finish.
        for (size_t at = 0; (at = usage.find('|', at)) != std::string::npos; at += 2) usage.replace(at, 1, "\\|");
        table += "| `" + c->name + "` | `" + usage + "` |\n";
    }
    return table;
}

namespace {

void Line(ScenarioRunner& r, const char* kind, const std::string& text) {
    if (r.json()) {
        nlohmann::ordered_json j;
        j["kind"] = kind;
        j["text"] = text;
        // The -1 keeps the object on one line, and the replace handler puts a substitute character
        // where text is not valid UTF-8; the default handler would throw.
        r.out() << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
        r.out() << text << '\n';
    }
}

const bool kHelp = RegisterCommand({"help", "help [COMMAND]",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 0, 1); !e.empty()) return e;
        if (l.argc() == 0)
            return [](ScenarioRunner& r) {
                for (const CommandInfo* c : AllCommands()) Line(r, "help", c->usage);
            };
        const CommandInfo* c = FindCommand(l.arg(0));
        if (!c) return "unknown command \"" + l.arg(0) + "\"" + DidYouMean(l.arg(0), CommandNames());
        // The usage text is copied into the closure, so running it needs neither the line nor
        // another lookup.
        return [usage = c->usage](ScenarioRunner& r) { Line(r, "help", "usage: " + usage); };
    }, true});

// Components whose class is not registered are left out, so an object with no others gets no
// brackets in the tree.
std::string Components(const GameObject& g) {
    std::string out;
    for (auto& c : g.components())
        if (const ClassInfo* cls = Registry::Of(*c)) out += (out.empty() ? "" : ", ") + cls->name;
    return out;
}

// Prints the object before its children, two spaces deeper per level, so depth 2 starts with four
// spaces. The inactive mark follows the object's own flag: a child under an inactive parent is
// printed without it if its own flag is on.
void Tree(ScenarioRunner& r, const GameObject& g, int depth) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += g.name();
    if (!g.activeSelf()) line += " (inactive)";
    if (auto c = Components(g); !c.empty()) line += " [" + c + "]";
    Line(r, "tree", line);
    for (auto& child : g.children()) Tree(r, *child, depth + 1);
}

const bool kTree = RegisterCommand({"tree", "tree [PATH]",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 0, 1); !e.empty()) return e;
        if (l.argc() == 0)
            return [](ScenarioRunner& r) {
                for (GameObject* root : Engine::Instance().Roots()) Tree(r, *root, 0);
            };
        ObjectName name;
        std::string why;
        if (!ObjectName::Read(l.arg(0), name, why)) return why;
        return [name](ScenarioRunner& r) {
            // The predicate accepts whatever bears the name, so inactive objects can be shown too.
            GameObject* g = name.Find([](GameObject&) { return true; });
            if (!g) throw ScenarioFailure(2, "no object named " + name.text() + name.Suggestion());
            Tree(r, *g, 0);
        };
    }});

void Describe(ScenarioRunner& r, const ClassInfo& cls) {
    std::string head = "class " + cls.qualifiedName;
    if (const ClassInfo* base = cls.base()) head += " : " + base->qualifiedName;
    Line(r, "describe", head);
    for (const FieldInfo* f : cls.AllFields()) Line(r, "describe", "  " + f->name + ": " + TypeName(f->type));
    // Operations are stored per class, so the loop climbs the base chain, starting with the class
    // itself; AllFields above needs no such climb.
    for (const ClassInfo* c = &cls; c; c = c->base())
        for (const OperationInfo& op : c->operations) {
            std::string params;
            for (const ParamType& p : op.params) params += (params.empty() ? "" : ", ") + TypeName(p);
            Line(r, "describe", "  " + op.name + "(" + params + ")");
        }
}

const bool kDescribe = RegisterCommand({"describe", "describe CLASS|PATH",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        const std::string& w = l.arg(0);
        const std::string written = w.starts_with("@") ? w.substr(1) : w;
        // Classes come first: a word that names both a class and an object describes the class. A
        // word with a dot, slash or bracket can't be a plain class name and goes on to the object
        // lookup.
        if (written.find_first_of("./[") == std::string::npos)
            if (ClassSet classes = ClassesNamed(written); !classes.empty())
                return [classes](ScenarioRunner& r) {
                    for (const ClassInfo* c : classes) Describe(r, *c);
                };
        // The @ asks for a class outright, so a failed lookup ends here with a suggestion instead
        // of trying an object of that name.
        if (w.starts_with("@") && written.find_first_of("./[") == std::string::npos) {
            std::vector<std::string> names;
            for (const ClassInfo* c : Registry::All()) names.push_back(c->name);
            return "no class named " + written + DidYouMean(written, names);
        }
        // An object, by name or path: the classes of its components.
        ObjectName name;
        std::string why;
        if (!ObjectName::Read(w, name, why)) return why;
        return [name](ScenarioRunner& r) {
            GameObject* g = name.Find([](GameObject&) { return true; });
            if (!g) throw ScenarioFailure(2, "no object or class named " + name.text() + name.Suggestion());
            Line(r, "describe", "object " + g->name());
            for (auto& c : g->components())
                if (const ClassInfo* cls = Registry::Of(*c)) Describe(r, *cls);
        };
    }});

}  // namespace
}  // namespace retablo
