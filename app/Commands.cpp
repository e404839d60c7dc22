// The core scenario commands: time, platform, interface clicks, operation calls and checks.
#include "app/Scenario.h"

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Timeline.h"
#include "platform/ui/UI.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

namespace retablo {
namespace {

std::string Count(const ScenarioLine& l, size_t min, size_t max) {
    if (l.argc() < min || l.argc() > max) {
        if (min == max) return l.command() + " takes " + std::to_string(min) + (min == 1 ? " argument" : " arguments");
        return l.command() + " takes " + std::to_string(min) + " to " + std::to_string(max) + " arguments";
    }
    return "";
}

std::string NonNegativeNumber(const std::string& w, bool allowZero = true) {
    double d;
    if (!ParseNumber(w, d)) return "\"" + w + "\" is not a number";
    if (d < 0 || (!allowZero && d == 0)) return "\"" + w + "\" must be " + (allowZero ? "0 or more" : "more than 0");
    return "";
}

double Number(const std::string& w) {
    double d = 0;
    ParseNumber(w, d);
    return d;
}

// ---- Time ----

const bool kScene = RegisterCommand({"scene", "scene NAME",
    [](const ScenarioLine& l) {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        if (!SceneManager::InBuildList(l.arg(0))) {
            auto list = SceneManager::BuildList();
            std::string names;
            for (auto& n : list) names += (names.empty() ? "" : ", ") + n;
            return "no scene \"" + l.arg(0) + "\" in the build list (" + names + ")";
        }
        return std::string();
    },
    [](ScenarioRunner&, const ScenarioLine& l) { Engine::Instance().LoadSceneNow(l.arg(0)); }});

const bool kFrames = RegisterCommand({"frames", "frames N",
    [](const ScenarioLine& l) {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        long n;
        if (!ParseInteger(l.arg(0), n) || n < 0) return "\"" + l.arg(0) + "\" is not a whole number of frames";
        return std::string();
    },
    [](ScenarioRunner& r, const ScenarioLine& l) {
        long n = 0;
        ParseInteger(l.arg(0), n);
        r.RunFrames(n);
    }});

const bool kWait = RegisterCommand({"wait", "wait SECONDS",
    [](const ScenarioLine& l) {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        return NonNegativeNumber(l.arg(0));
    },
    [](ScenarioRunner& r, const ScenarioLine& l) { r.RunFor(Number(l.arg(0))); }});

const bool kDt = RegisterCommand({"dt", "dt SECONDS",
    [](const ScenarioLine& l) {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        return NonNegativeNumber(l.arg(0), false);
    },
    [](ScenarioRunner& r, const ScenarioLine& l) { r.SetDt(Number(l.arg(0))); }, true});

// ---- Platform ----

const bool kScreen = RegisterCommand({"screen", "screen W H",
    [](const ScenarioLine& l) {
        if (auto e = Count(l, 2, 2); !e.empty()) return e;
        for (size_t i = 0; i < 2; ++i) {
            long n;
            if (!ParseInteger(l.arg(i), n) || n <= 0) return "\"" + l.arg(i) + "\" is not a size in pixels";
        }
        return std::string();
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        long w = 0, h = 0;
        ParseInteger(l.arg(0), w);
        ParseInteger(l.arg(1), h);
        Screen::SetSize(static_cast<int>(w), static_cast<int>(h));
    }, true});

const bool kPlatform = RegisterCommand({"platform", "platform android|editor|windows|osx|linux [LEVEL]",
    [](const ScenarioLine& l) {
        if (auto e = Count(l, 1, 2); !e.empty()) return e;
        bool ok;
        Application::ParsePlatform(l.arg(0), ok);
        if (!ok) return "unknown platform \"" + l.arg(0) + "\"";
        long level;
        if (l.argc() == 2 && (l.arg(0) != "android" || !ParseInteger(l.arg(1), level) || level <= 0))
            return std::string("only android takes an SDK level, a whole number");
        return std::string();
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        bool ok;
        long level = 0;
        if (l.argc() == 2) ParseInteger(l.arg(1), level);
        Application::SetPlatform(Application::ParsePlatform(l.arg(0), ok), static_cast<int>(level));
    }, true});

bool ParseClock(const ScenarioLine& l, DateTime& t) {
    if (l.argc() != 2) return false;
    const std::string &d = l.arg(0), &h = l.arg(1);
    if (d.size() != 10 || d[4] != '-' || d[7] != '-' || h.size() != 5 || h[2] != ':') return false;
    long y, mo, da, hh, mi;
    if (!ParseInteger(d.substr(0, 4), y) || !ParseInteger(d.substr(5, 2), mo) || !ParseInteger(d.substr(8, 2), da) ||
        !ParseInteger(h.substr(0, 2), hh) || !ParseInteger(h.substr(3, 2), mi))
        return false;
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || da < 1 || da > days[mo - 1] || hh > 23 || mi > 59) return false;
    if (mo == 2 && da == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return false;
    t = {static_cast<int>(y), static_cast<int>(mo), static_cast<int>(da), static_cast<int>(hh), static_cast<int>(mi), 0};
    return true;
}

const bool kClock = RegisterCommand({"clock", "clock YYYY-MM-DD HH:MM",
    [](const ScenarioLine& l) {
        DateTime t;
        return ParseClock(l, t) ? std::string() : std::string("not a date and time");
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        DateTime t;
        ParseClock(l, t);
        Application::SetClock(t);
    }, true});

// ---- Interface ----

const bool kClick = RegisterCommand({"click", "click NAME",
    [](const ScenarioLine& l) { return Count(l, 1, 1); },
    [](ScenarioRunner&, const ScenarioLine& l) {
        Button* b = FindControl<Button>(l.arg(0));
        if (!b) throw ScenarioFailure(2, "no button named " + l.arg(0));
        b->Press();
    }});

// The classes `call` may reach: those of the written name that have the operation and take
// that many arguments.
struct CallTarget {
    ClassSet classes;
    std::string operation;
};

std::string CheckArguments(const ScenarioLine& l, const OperationInfo& op) {
    for (size_t i = 0; i < op.params.size(); ++i) {
        const std::string& a = l.arg(i + 1);
        double d;
        long n;
        switch (op.params[i].kind) {
            case ParamType::Kind::Bool:
                if (a != "true" && a != "false") return "argument " + std::to_string(i + 1) + " must be true or false";
                break;
            case ParamType::Kind::Integer:
                if (!ParseInteger(a, n)) return "argument " + std::to_string(i + 1) + " must be a whole number";
                break;
            case ParamType::Kind::Number:
                if (!ParseNumber(a, d)) return "argument " + std::to_string(i + 1) + " must be a number";
                break;
            case ParamType::Kind::Other: return op.name + " cannot be called from a scenario";
            default: break;
        }
    }
    return "";
}

std::string ParseCall(const ScenarioLine& l, CallTarget& t) {
    if (l.argc() < 1) return "call needs @CLASS.OPERATION";
    const std::string& w = l.arg(0);
    size_t dot = w.find('.');
    if (w.empty() || w[0] != '@' || dot == std::string::npos || dot + 1 >= w.size())
        return "\"" + w + "\" is not @CLASS.OPERATION";
    std::string cls = w.substr(1, dot - 1);
    t.operation = w.substr(dot + 1);
    ClassSet named = ClassesNamed(cls);
    if (named.empty()) return "no class named " + cls;
    std::string why;
    for (const ClassInfo* c : named) {
        const OperationInfo* op = c->FindOperation(t.operation);
        std::string fault;
        if (!op) fault = "no operation " + t.operation + " on " + cls;
        else if (op->params.size() != l.argc() - 1)
            fault = t.operation + " takes " + std::to_string(op->params.size()) + " arguments, not " +
                    std::to_string(l.argc() - 1);
        else fault = CheckArguments(l, *op);
        if (fault.empty()) t.classes.push_back(c);
        else if (why.empty()) why = fault;
    }
    return t.classes.empty() ? why : "";
}

const bool kCall = RegisterCommand({"call", "call @CLASS.OPERATION [ARG ...]",
    [](const ScenarioLine& l) {
        CallTarget t;
        return ParseCall(l, t);
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        CallTarget t;
        ParseCall(l, t);
        Component* target = FindFirstComponent(t.classes);
        if (!target) throw ScenarioFailure(2, "no " + l.arg(0).substr(1, l.arg(0).find('.') - 1) + " in the loaded scenes");
        const OperationInfo* op = Registry::Of(*target)->FindOperation(t.operation);
        std::vector<Value> args;
        for (size_t i = 0; i < op->params.size(); ++i) {
            const std::string& a = l.arg(i + 1);
            const ParamType& p = op->params[i];
            switch (p.kind) {
                case ParamType::Kind::Bool: args.push_back(Value::Bool(a == "true")); break;
                case ParamType::Kind::Integer:
                case ParamType::Kind::Number: args.push_back(Value::Number(Number(a))); break;
                case ParamType::Kind::Text: args.push_back(Value::Text(a)); break;
                case ParamType::Kind::GameObject: {
                    GameObject* g = FindObjectWith(a, nullptr);
                    if (!g) throw ScenarioFailure(2, "no object named " + a);
                    args.push_back(Value::Ref(g));
                    break;
                }
                case ParamType::Kind::Component: {
                    const ClassInfo* cls = Registry::Find(p.type);
                    GameObject* g = cls ? FindObjectWith(a, cls) : nullptr;
                    if (!g) throw ScenarioFailure(2, "no " + (cls ? cls->name : std::string("component")) + " named " + a);
                    args.push_back(Value::Ref(ComponentOn(*g, *cls)));
                    break;
                }
                case ParamType::Kind::Other: break;
            }
        }
        std::string why;
        if (!InvokeOperation(*target, t.operation, args, &why)) throw ScenarioFailure(2, why);
    }});

// ---- Checks ----

bool LogSeen(const std::string& text, bool errorsOnly) {
    for (auto& e : Timeline::Seen()) {
        bool isLog = e.kind == TimelineKind::Log || e.kind == TimelineKind::Warning || e.kind == TimelineKind::Error;
        if (isLog && (!errorsOnly || e.kind == TimelineKind::Error) && e.text == text) return true;
    }
    return false;
}

std::string Quote(const std::string& s) { return "\"" + EscapeLine(s) + "\""; }

struct PopupCheck {
    std::string text;
    bool timed = false;
    double seconds = 0;
};

PopupCheck ParsePopup(const ScenarioLine& l) {
    PopupCheck p;
    size_t n = l.argc();
    double d;
    if (n >= 3 && ParseNumber(l.arg(n - 1), d)) {
        p.timed = true;
        p.seconds = d;
        ScenarioLine shorter = l;
        shorter.words.pop_back();
        shorter.source = l.source.substr(0, l.words.back().start);
        p.text = shorter.RestFrom(1);
    } else {
        p.text = l.RestFrom(1);
    }
    return p;
}

const bool kExpect = RegisterCommand({"expect",
    "expect log|error|no-log TEXT, expect popup TEXT [SECONDS], expect no-popup, expect PATH VALUE",
    [](const ScenarioLine& l) -> std::string {
        if (l.argc() < 1) return "expect needs what to check";
        const std::string& what = l.arg(0);
        if (what == "log" || what == "error" || what == "no-log" || what == "popup")
            return l.argc() < 2 ? "expect " + what + " needs a text" : "";
        if (what == "no-popup") return l.argc() == 1 ? "" : "expect no-popup takes nothing more";
        if (l.argc() < 2) return "expect " + what + " needs a value";
        return CheckPath(what);
    },
    [](ScenarioRunner& r, const ScenarioLine& l) {
        const std::string& what = l.arg(0);
        if (what == "log" || what == "error") {
            std::string text = l.RestFrom(1);
            r.Expect(LogSeen(text, what == "error"), what + " " + Quote(text), "no such line");
        } else if (what == "no-log") {
            std::string text = l.RestFrom(1);
            r.Expect(!LogSeen(text, false), "no log " + Quote(text), "that line");
        } else if (what == "popup") {
            PopupCheck p = ParsePopup(l);
            bool seen = false;
            for (auto& e : Timeline::Seen())
                if (e.kind == TimelineKind::Popup && e.text == p.text && (!p.timed || std::abs(e.seconds - p.seconds) < 1e-3))
                    seen = true;
            r.Expect(seen, "popup " + Quote(p.text) + (p.timed ? fmt::format(" for {}s", p.seconds) : ""), "no such popup");
        } else if (what == "no-popup") {
            std::string got;
            for (auto& e : Timeline::Seen())
                if (e.kind == TimelineKind::Popup && got.empty()) got = "popup " + Quote(e.text);
            r.Expect(got.empty(), "no popup", got);
        } else {
            std::string expected = l.RestFrom(1);
            Value actual = ResolvePath(what);
            r.Expect(Matches(actual, expected), expected, actual.ToString());
        }
    }});

// Narration of the scenario's own, written on the timeline between the app's lines.
const bool kNote = RegisterCommand({"note", "note TEXT",
    [](const ScenarioLine& l) { return l.argc() < 1 ? std::string("note needs a text") : std::string(); },
    [](ScenarioRunner&, const ScenarioLine& l) { Timeline::Write(TimelineKind::Note, l.RestFrom(0)); }, true});

const bool kClear = RegisterCommand({"clear", "clear",
    [](const ScenarioLine& l) { return Count(l, 0, 0); },
    [](ScenarioRunner&, const ScenarioLine&) { Timeline::Clear(); }});

const bool kDump = RegisterCommand({"dump", "dump PATH",
    [](const ScenarioLine& l) {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        return CheckPath(l.arg(0));
    },
    [](ScenarioRunner& r, const ScenarioLine& l) {
        for (auto& [path, value] : DumpPath(l.arg(0))) {
            if (r.json()) {
                nlohmann::ordered_json j;
                j["kind"] = "dump";
                j["path"] = path;
                j["value"] = value;
                r.out() << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            } else {
                r.out() << path << " = " << EscapeLine(value) << '\n';
            }
        }
    }});

}  // namespace
}  // namespace retablo
