// The core scenario commands: time, platform, interface clicks, operation calls and checks.
#include "app/Scenario.h"
#include "app/Suggest.h"

#include "platform/engine/AndroidJavaClass.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Timeline.h"
#include "platform/ui/UI.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <regex>
#include <ostream>

namespace retablo {
namespace {


// A screen side no renderer or layout is asked to exceed.
constexpr long long kMaxScreenSize = 16384;
constexpr long long kMaxSdkLevel = 1000;

// ---- Time ----

const bool kScene = RegisterCommand({"scene", "scene NAME",
    [](const ScenarioLine& l) -> Checked {
        // Count gives an empty text when the number of arguments fits. Throughout these commands a
        // returned text refuses the line while it is being checked, and a returned callable
        // accepts it and does the work later, when the scenario runs.
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        if (!SceneManager::InBuildList(l.arg(0))) {
            auto list = SceneManager::BuildList();
            std::string names;
            for (auto& n : list) names += (names.empty() ? "" : ", ") + n;
            return "no scene \"" + l.arg(0) + "\" in the build list (" + names + ")";
        }
        // The action outlives this check, so it takes its own copy of the name instead of a
        // reference into the line.
        return [name = l.arg(0)](ScenarioRunner&) { Engine::Instance().LoadSceneNow(name); };
    }});

const bool kFrames = RegisterCommand({"frames", "frames N",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        long long n;
        Reading read = ReadInteger(l.arg(0), 0, kMaxFramesPerCommand, n);
        // A number below the range is reported as not being a number of frames, since the message
        // about the maximum would mislead there. For example, -5 is out of range and starts with a
        // minus sign, so it gets this text, while 200000000 gets the next one.
        if (read == Reading::NotANumber || (read == Reading::OutOfRange && l.arg(0)[0] == '-'))
            return "\"" + l.arg(0) + "\" is not a whole number of frames";
        if (read == Reading::OutOfRange)
            return "\"" + l.arg(0) + "\" is out of range: at most 100000000 frames in one command";
        return [n = static_cast<long>(n)](ScenarioRunner& r) { r.RunFrames(n); };
    }});

const bool kWait = RegisterCommand({"wait", "wait SECONDS",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        double d;
        if (!ParseNumber(l.arg(0), d)) return "\"" + l.arg(0) + "\" is not a number";
        if (d < 0) return "\"" + l.arg(0) + "\" must be 0 or more";
        // The limit is on frames, so the longest wait depends on the line's frame duration. With a
        // dt of 0.02, the 100000000 frames named in the message allow 2000000 seconds. Dividing
        // first also refuses an infinite wait.
        if (d / l.dt > static_cast<double>(kMaxFramesPerCommand))
            return fmt::format("\"{}\" is out of range: at most 100000000 frames in one command, {} seconds "
                               "at this frame duration ({} s)",
                               l.arg(0), FormatNumber(static_cast<double>(kMaxFramesPerCommand) * l.dt),
                               FormatNumber(l.dt));
        return [d](ScenarioRunner& r) { r.RunFor(d); };
    }});

const bool kDt = RegisterCommand({"dt", "dt SECONDS",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        double d;
        // CheckDt both judges the word and fills d, so d may be used only once the returned text
        // is empty.
        if (auto e = CheckDt(l.arg(0), d); !e.empty()) return e;
        return [d](ScenarioRunner& r) { r.SetDt(d); };
    }, true});

// Every random choice the app shows (map IDs) follows from the seed, as with `--seed N`.
// It comes before the first frame: a choice made before it would not follow from it.
const bool kSeed = RegisterCommand({"seed", "seed N",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        std::uint64_t n;
        if (auto e = ReadSeed(l.arg(0), n); !e.empty()) return e;
        return [n](ScenarioRunner& r) { r.SetSeed(n); };
    }, true});

// ---- Platform ----

const bool kScreen = RegisterCommand({"screen", "screen W H",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 2, 2); !e.empty()) return e;
        long long size[2];
        for (size_t i = 0; i < 2; ++i) {
            // Reading over the whole range of long long leaves the limits to the tests below,
            // which can then tell two faults apart. 0 and -3 are read fine and refused as no size;
            // 20000 is read fine and refused as too large. A number too long for long long goes to
            // one message or the other by its sign.
            Reading read = ReadInteger(l.arg(i), std::numeric_limits<long long>::min(),
                                       std::numeric_limits<long long>::max(), size[i]);
            if (read == Reading::NotANumber || (read == Reading::Ok && size[i] <= 0) ||
                (read == Reading::OutOfRange && l.arg(i)[0] == '-'))
                return "\"" + l.arg(i) + "\" is not a size in pixels";
            if (read == Reading::OutOfRange || size[i] > kMaxScreenSize)
                return "\"" + l.arg(i) + "\" is out of range: a size in pixels from 1 to " + std::to_string(kMaxScreenSize);
        }
        // Both sides are known to lie between 1 and kMaxScreenSize here, so narrowing them to int
        // loses nothing.
        return [w = static_cast<int>(size[0]), h = static_cast<int>(size[1])](ScenarioRunner&) { Screen::SetSize(w, h); };
    }, true});

const bool kPlatform = RegisterCommand({"platform", "platform android|editor|windows|osx|linux [LEVEL|fail]",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 2); !e.empty()) return e;
        bool ok;
        auto platform = Application::ParsePlatform(l.arg(0), ok);
        if (!ok) return "unknown platform \"" + l.arg(0) + "\"";
        // Stays 0 for platforms without a level and for android fail; the condition further down
        // fills it in when android is given a number.
        long long level = 0;
        // An Android device always has an SDK level: none is refused as 0 is.
        if (l.argc() == 1 && platform == RuntimePlatform::Android)
            return "android takes an SDK level, a whole number from 1 to " + std::to_string(kMaxSdkLevel) + ", or fail";
        // `fail`: reading the SDK level fails, as a broken Java bridge would.
        const bool fail = l.argc() == 2 && l.arg(0) == "android" && l.arg(1) == "fail";
        // This condition also does the reading: for android with a number, ReadInteger stores the
        // level as a side effect. So "android 30" passes with level 30, while "android 1001" and
        // "editor 30" are refused. The fail test has to come first, or the word fail would be read
        // as a level and refused.
        if (l.argc() == 2 && !fail &&
            (l.arg(0) != "android" || ReadInteger(l.arg(1), 1, kMaxSdkLevel, level) != Reading::Ok))
            return "only android takes an SDK level, a whole number from 1 to " + std::to_string(kMaxSdkLevel) +
                   ", or fail";
        return [platform, level = static_cast<int>(level), fail](ScenarioRunner&) {
            Application::SetPlatform(platform, level);
            // Set on each platform line, not just for fail, so a later "platform android 30" ends
            // the failing reads that an earlier "platform android fail" began.
            AndroidJavaClass::SetReadsFail(fail);
        };
    }, true});

// Accepts exactly two words in fixed-width form, such as 2024-02-29 08:05, and writes t only on
// success. Shorter forms such as 2024-2-9 fail on length, so the digit groups can be cut out at
// fixed positions.
bool ParseClock(const ScenarioLine& l, DateTime& t) {
    if (l.argc() != 2) return false;
    const std::string &d = l.arg(0), &h = l.arg(1);
    // The lengths are tested before the separators, which keeps the indexes 4, 7 and 2 inside the
    // strings.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-' || h.size() != 5 || h[2] != ':') return false;
    long y, mo, da, hh, mi;
    if (!ParseInteger(d.substr(0, 4), y) || !ParseInteger(d.substr(5, 2), mo) || !ParseInteger(d.substr(8, 2), da) ||
        !ParseInteger(h.substr(0, 2), hh) || !ParseInteger(h.substr(3, 2), mi))
        return false;
    // February has 29 days here so that the table accepts the leap day; the leap-year rule below
    // then refuses it in ordinary years.
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table; with the order changed, month 0 or 13 would
    // read outside the array.
    if (mo < 1 || mo > 12 || da < 1 || da > days[mo - 1] || hh > 23 || mi > 59) return false;
    // 2024 is divisible by 4 and not by 100, so February 29 stands. 1900 is divisible by 100 but
    // not by 400, so it is refused, while 2000 passes through the last test.
    if (mo == 2 && da == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return false;
    t = {static_cast<int>(y), static_cast<int>(mo), static_cast<int>(da), static_cast<int>(hh), static_cast<int>(mi), 0};
    return true;
}

const bool kClock = RegisterCommand({"clock", "clock YYYY-MM-DD HH:MM",
    [](const ScenarioLine& l) -> Checked {
        DateTime t;
        if (!ParseClock(l, t)) return "not a date and time";
        return [t](ScenarioRunner&) { Application::SetClock(t); };
    }, true});

// ---- Interface ----

const bool kClick = RegisterCommand({"click", "click NAME",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        ObjectName name;
        std::string why;
        // Only the form of the name is settled while checking. Whether such a button exists is
        // asked when the line runs, since earlier lines may load another scene.
        if (!ObjectName::Read(l.arg(0), name, why)) return why;
        return [name](ScenarioRunner&) {
            Button* b = PickControl<Button>("click", name);
            if (!b)
                throw ScenarioFailure(2, "no button named " + name.text() +
                                             name.Suggestion([](GameObject& g) { return g.GetComponent<Button>(); }));
            b->Press();
        };
    }});

// An argument of an operation as read from its word: a value, or the name of an object
// (or of one carrying a component) that is looked up when the call runs.
struct Argument {
    ParamType type;
    // Filled during checking for plain kinds. For a game object or a component it stays None, and
    // the name below is used instead.
    Value value;
    ObjectName name;
};

// One class that `call` may reach, with its operation and the arguments read for it.
struct CallCandidate {
    const ClassInfo* cls = nullptr;
    // Points at the registry's own description of the operation, so candidates can be copied
    // cheaply but rely on that description staying in place.
    const OperationInfo* op = nullptr;
    // One entry for each of the operation's parameters, in their order.
    std::vector<Argument> args;
};

// Reads one word by the kind in arg.type, which the caller must have set, and fills either
// arg.value or arg.name. Returns an empty text on success, otherwise the fault. The index i counts
// from 0 while messages count from 1, so i = 0 is reported as "argument 1".
std::string ReadArgument(const std::string& a, size_t i, const OperationInfo& op, Argument& arg) {
    const std::string which = "argument " + std::to_string(i + 1);
    const ParamType& t = arg.type;
    switch (t.kind) {
        case ParamType::Kind::Bool:
            if (a != "true" && a != "false") return which + " must be true or false";
            arg.value = Value::Bool(a == "true");
            return "";
        case ParamType::Kind::Integer: {
            long long n = 0;
            Reading r = ReadInteger(a, static_cast<long long>(t.lowest), static_cast<long long>(t.highest), n);
            if (r == Reading::NotANumber) return which + " must be a whole number";
            if (r == Reading::OutOfRange) return which + " is out of range: " + RangeText(true, t.lowest, t.highest);
            // Whole numbers are stored as double like other numbers; the check that they are whole
            // has already been made by ReadInteger.
            arg.value = Value::Number(static_cast<double>(n));
            return "";
        }
        case ParamType::Kind::Number: {
            double d = 0;
            Reading r = ReadNumber(a, t.lowest, t.highest, d);
            if (r == Reading::NotANumber) return which + " must be a number";
            if (r == Reading::OutOfRange) return which + " is out of range: " + RangeText(false, t.lowest, t.highest);
            arg.value = Value::Number(d);
            return "";
        }
        case ParamType::Kind::Numbers: {
            // Indexed by the count of numbers wanted: 3 picks "0 1 0" and 4 picks "0 0 0 1".
            // Counts of 5 or more fall back to entry 0, which is empty, so the index stays inside
            // the array.
            static const char* const examples[] = {"", "", "\"1 2\"", "\"0 1 0\"", "\"0 0 0 1\""};
            const std::string expected = which + " must be " + std::to_string(t.count) +
                                         " numbers in one quoted word, as " + examples[t.count < 5 ? t.count : 0];
            std::vector<double> numbers;
            size_t at = 0;
            // Splits the word at blanks and tabs. For "1 2" the first pass cuts out "1" and leaves
            // at on the blank; the second cuts out "2", finds no further blank and stops. Leading,
            // repeated and trailing blanks are skipped, and an empty word yields no numbers, which
            // the count test below then judges.
            while (at < a.size()) {
                size_t from = a.find_first_not_of(" \t", at);
                if (from == std::string::npos) break;
                at = a.find_first_of(" \t", from);
                std::string word = a.substr(from, at == std::string::npos ? std::string::npos : at - from);
                double d = 0;
                // Each component must fit a float, although it is held as a double here: 1e39 is
                // refused as out of range.
                constexpr double most = std::numeric_limits<float>::max();
                Reading r = ReadNumber(word, -most, most, d);
                if (r == Reading::NotANumber) return expected;
                if (r == Reading::OutOfRange)
                    return which + ": \"" + word + "\" is out of range: " + RangeText(false, -most, most);
                numbers.push_back(d);
                if (at == std::string::npos) break;
            }
            if (numbers.size() != t.count) return expected;
            arg.value = Value::Numbers(std::move(numbers), t.shape);
            return "";
        }
        case ParamType::Kind::Text: arg.value = Value::Text(a); return "";
        case ParamType::Kind::GameObject:
        case ParamType::Kind::Component: {
            std::string why;
            // Looks only at how the name is written. The object is sought by ArgumentValue when
            // the call runs, so it may be one that does not exist yet.
            if (!ObjectName::Read(a, arg.name, why)) return which + ": " + why;
            return "";
        }
        case ParamType::Kind::Other: break;
    }
    // Reached for parameter kinds that have no written form. One such parameter makes the
    // operation impossible to call, whatever the word says.
    return op.name + " cannot be called from a scenario";
}

// Needs exactly one word per parameter after the target, which ReadCandidates makes sure of first;
// hence arg(i + 1), as arg(0) names the target. It stops at the first fault and leaves the
// arguments read so far in out, so a caller must drop them on failure.
std::string ReadArguments(const ScenarioLine& l, const OperationInfo& op, std::vector<Argument>& out) {
    for (size_t i = 0; i < op.params.size(); ++i) {
        Argument arg{op.params[i], Value::None(), {}};
        if (auto e = ReadArgument(l.arg(i + 1), i, op, arg); !e.empty()) return e;
        out.push_back(std::move(arg));
    }
    return "";
}

// Turns a read argument into the value passed to the operation. Plain values were fixed during
// checking; object and component names are resolved now, against the scene as it stands, and a
// name that leads nowhere fails the scenario.
Value ArgumentValue(const Argument& a) {
    switch (a.type.kind) {
        case ParamType::Kind::GameObject: {
            GameObject* g = a.name.Find([](GameObject&) { return true; });
            if (!g) throw ScenarioFailure(2, "no object named " + a.name.text() + a.name.Suggestion());
            return Value::Ref(g);
        }
        case ParamType::Kind::Component: {
            // A parameter type that the registry does not know leaves cls null; the failure then
            // says just "component" in place of a class name.
            const ClassInfo* cls = Registry::Find(a.type.type);
            Component* c = cls ? a.name.FindComponent({cls}) : nullptr;
            if (!c)
                throw ScenarioFailure(2, "no " + (cls ? cls->name : std::string("component")) + " named " + a.name.text());
            return Value::Ref(c);
        }
        default: return a.value;
    }
}

// The classes among `classes` that have the operation and take these arguments, each with
// its arguments read; or why none does (the first class's fault).
std::string ReadCandidates(const ScenarioLine& l, const ClassSet& classes, const std::string& operation,
                           const std::string& written, std::vector<CallCandidate>& out) {
    // Where none takes the call, a class that has the operation says what is wrong with the
    // arguments; only where none has it is the operation itself unknown.
    std::string missing, wrong;
    // Gathers the operation names of the classes that lack the requested one, for the suggestion
    // at the end.
    std::vector<std::string> operations;
    for (const ClassInfo* c : classes) {
        CallCandidate candidate{c, c->FindOperation(operation), {}};
        if (!candidate.op) {
            if (missing.empty()) missing = "no operation " + operation + " on " + written;
            // Walks up through the base classes so that inherited operations are suggested too.
            // Classes with a common base add its names more than once.
            for (const ClassInfo* k = c; k; k = k->base())
                for (const OperationInfo& op : k->operations) operations.push_back(op.name);
            continue;
        }
        std::string fault;
        // The target word is not an argument, hence argc() - 1. This count must be right before
        // ReadArguments indexes the words.
        if (candidate.op->params.size() != l.argc() - 1)
            fault = operation + " takes " + std::to_string(candidate.op->params.size()) + " arguments, not " +
                    std::to_string(l.argc() - 1);
        else fault = ReadArguments(l, *candidate.op, candidate.args);
        // Faults matter only if no class fits, and then the first one is shown. With several
        // classes in play it is prefixed by the class it came from, so a wrong count reads as
        // CLASS.OPERATION takes 2 arguments, not 1.
        if (fault.empty()) out.push_back(std::move(candidate));
        else if (wrong.empty()) wrong = classes.size() > 1 ? c->qualifiedName + "." + fault : std::move(fault);
    }
    // One fitting class is enough, and the faults of the others are dropped. The callers pass at
    // least one class; with none, neither message below would have been set.
    if (!out.empty()) return "";
    return !wrong.empty() ? wrong : missing + DidYouMean(operation, operations);
}

// Runs the call on a component already found. The candidates must not be empty, as the failure
// message takes the operation's name from the first one.
void Invoke(Component& target, const std::vector<CallCandidate>& candidates) {
    const ClassInfo* of = Registry::Of(target);
    const CallCandidate* chosen = nullptr;
    // A component can fit several candidates, for instance its own class and a base of it. The
    // first fit in the list wins, so the order made by ReadCandidates decides which set of read
    // arguments is used.
    for (auto& c : candidates)
        if (of && of->IsA(*c.cls)) {
            chosen = &c;
            break;
        }
    if (!chosen)
        throw ScenarioFailure(2, "no operation " + candidates.front().op->name + " on " + (of ? of->name : "that component"));
    std::vector<Value> args;
    // Object arguments are looked up here, just before the call, so any that are missing stop the
    // scenario before the operation starts.
    for (auto& a : chosen->args) args.push_back(ArgumentValue(a));
    std::string why;
    if (!InvokeOperation(target, chosen->op->name, args, &why)) throw ScenarioFailure(2, why);
}

// Keeps the candidates' order. Searching by these classes instead of all those first named passes
// over components whose operation would not take the arguments.
ClassSet ClassesOf(const std::vector<CallCandidate>& candidates) {
    ClassSet out;
    for (auto& c : candidates) out.push_back(c.cls);
    return out;
}

const bool kCall = RegisterCommand({"call", "call @CLASS.OPERATION|PATH.OPERATION [ARG ...]",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() < 1) return "call needs @CLASS.OPERATION or PATH.OPERATION";
        const std::string& w = l.arg(0);
        // The last dot separates the operation, so a path may contain dots itself: "a.b.Show"
        // gives the path "a.b" and the operation "Show". A dot at either end leaves one part empty
        // and is refused.
        size_t dot = w.rfind('.');
        if (w.empty() || dot == std::string::npos || dot == 0 || dot + 1 >= w.size())
            return "\"" + w + "\" is not @CLASS.OPERATION or PATH.OPERATION";
        std::string pathText = w.substr(0, dot), operation = w.substr(dot + 1);
        std::vector<CallCandidate> candidates;
        // A plain @CLASS has no further dot or bracket. "@Map.Save" is handled here, but
        // "@Map.x.Save" leaves "@Map.x" before the last dot and is read as a path below.
        if (pathText[0] == '@' && pathText.find_first_of(".[") == std::string::npos) {
            // @CLASS.OPERATION: the first component of that class in the loaded scenes.
            std::string written = pathText.substr(1);
            // A name can stand for more than one class, so all of them go on to ReadCandidates,
            // which keeps those that accept the arguments.
            ClassSet named = ClassesNamed(written);
            if (named.empty()) return "no class named " + written;
            if (auto e = ReadCandidates(l, named, operation, written, candidates); !e.empty()) return e;
            return [written, classes = ClassesOf(candidates), candidates](ScenarioRunner&) {
                Component* target = FindFirstComponent(classes);
                if (!target) throw ScenarioFailure(2, "no " + written + " in the loaded scenes");
                Invoke(*target, candidates);
            };
        }
        // PATH.OPERATION: the component the path leads to, or the first on the object it leads
        // to whose class has the operation.
        ObjectName path;
        std::string why;
        if (!ObjectName::Read(pathText, path, why)) return why;
        // Which component the path leads to is unknown until the scene is loaded, so every
        // registered class with the operation is tried against the arguments now. A call that no
        // class could take is thus refused before the run, and the component found later picks its
        // candidate in Invoke.
        ClassSet all;
        for (const ClassInfo* c : Registry::All())
            if (c->FindOperation(operation)) all.push_back(c);
        if (all.empty()) return "no class has an operation " + operation;
        if (auto e = ReadCandidates(l, all, operation, "any class", candidates); !e.empty()) return e;
        return [path, classes = ClassesOf(candidates), candidates](ScenarioRunner&) {
            Component* target = path.FindComponent(classes);
            if (!target) throw ScenarioFailure(2, "nothing at " + path.text() + " has an operation " +
                                                      candidates.front().op->name + " taking these arguments");
            Invoke(*target, candidates);
        };
    }});

// ---- Checks ----

// A text that an expect looks for: as written, or `~REGEX`, an ECMAScript pattern that the
// whole text matches (`~~` for a text that really begins with `~`).
struct TextPattern {
    // The literal text to compare with, or the expression without its leading ~ when pattern is
    // set.
    std::string text;
    // Null for a literal text. Shared because the check's action holds this struct by value: its
    // copies then use one compiled expression.
    std::shared_ptr<const std::regex> pattern;

    // The expression has to cover the whole string: "~Map" does not match "Map saved", but
    // "~Map.*" does.
    bool Matches(const std::string& s) const { return pattern ? std::regex_match(s, *pattern) : s == text; }
    // The pattern as it is shown in a failure: quoted, or ~ and the pattern.
    std::string Shown() const;
};

// Why the words are no pattern, or empty.
std::string ReadPattern(const std::string& written, TextPattern& out) {
    out = {};
    // Must come before the test for a single ~, which would also accept this. "~~x" becomes the
    // literal text "~x", with no pattern.
    if (written.starts_with("~~")) {
        out.text = written.substr(1);
        return "";
    }
    if (!written.starts_with("~")) {
        out.text = written;
        return "";
    }
    out.text = written.substr(1);
    try {
        // Compiling during the check turns a malformed expression into a refusal of the line
        // instead of an exception in the middle of a run.
        out.pattern = std::make_shared<const std::regex>(out.text, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        return "\"" + out.text + "\" is not a regular expression: " + e.what();
    }
    return "";
}

// Without errorsOnly, warnings and errors count as log lines as well. So "expect log" is met by an
// error with that text, and "expect no-log" fails on one.
bool LogSeen(const TextPattern& text, bool errorsOnly) {
    for (auto& e : Timeline::Seen()) {
        bool isLog = e.kind == TimelineKind::Log || e.kind == TimelineKind::Warning || e.kind == TimelineKind::Error;
        if (isLog && (!errorsOnly || e.kind == TimelineKind::Error) && text.Matches(e.text)) return true;
    }
    return false;
}

// fmt rather than "literal" + std::string: GCC 12 at -O3 warns falsely of overlap there.
std::string Quote(const std::string& s) { return fmt::format("\"{}\"", EscapeLine(s)); }

std::string TextPattern::Shown() const { return pattern ? "~" + text : Quote(text); }

struct PopupCheck {
    TextPattern text;
    // While false, seconds is ignored and a popup of any duration fits.
    bool timed = false;
    double seconds = 0;
};

// Splits an optional duration off the end of the text. The last word counts as seconds only if
// something stands between it and the word popup: "expect popup Saved 2" looks for "Saved" lasting
// 2 seconds, while "expect popup 2" has two arguments and looks for the text "2". A text that
// itself ends in a number can be quoted as one word.
std::string ParsePopup(const ScenarioLine& l, PopupCheck& p) {
    size_t n = l.argc();
    double d;
    if (n >= 3 && ParseNumber(l.arg(n - 1), d)) {
        p.timed = true;
        p.seconds = d;
        // RestFrom works on a whole line, so the duration is removed from a copy. The words and
        // the source are cut at the same place, the start of the last word, to keep the two in
        // agreement.
        ScenarioLine shorter = l;
        shorter.words.pop_back();
        shorter.source = l.source.substr(0, l.words.back().start);
        return ReadPattern(shorter.RestFrom(1), p.text);
    }
    return ReadPattern(l.RestFrom(1), p.text);
}

enum class ExpectKind { Log, Error, NoLog, Popup, NoPopup };
constexpr Keyword<ExpectKind> kExpectKinds[] = {{"log", ExpectKind::Log},
                                                {"error", ExpectKind::Error},
                                                {"no-log", ExpectKind::NoLog},
                                                {"popup", ExpectKind::Popup},
                                                {"no-popup", ExpectKind::NoPopup}};

const bool kExpect = RegisterCommand({"expect",
    "expect log|error|no-log TEXT|~REGEX, expect popup TEXT|~REGEX [SECONDS], expect no-popup, expect PATH VALUE",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() < 1) return "expect needs what to check";
        const std::string& what = l.arg(0);
        ExpectKind kind;
        // A first word outside the table is taken as a scene path. The keywords win, so a path
        // spelled exactly like one of them cannot be checked in this form.
        if (!ReadKeyword(what, kExpectKinds, kind)) {
            if (l.argc() < 2) return "expect " + what + " needs a value";
            ScenePath path;
            std::string why;
            if (!ScenePath::Read(what, path, why)) return why;
            const std::string expected = l.RestFrom(1);
            // Catches a value that cannot fit what is already known of the path's type, before any
            // frame runs. The action repeats the test with the shape of the value it actually
            // finds.
            if (auto e = CheckValue(path.StaticShape(), expected, path.text()); !e.empty()) return e;
            return [path, expected](ScenarioRunner& r) {
                Value actual = path.Resolve();
                // Where only the scene says what the path holds, the value is checked against it here.
                if (auto e = CheckValue(ShapeOf(actual), expected, path.text()); !e.empty()) throw ScenarioFailure(2, e);
                r.Expect(Matches(actual, expected), expected, actual.ToString(), path.text());
            };
        }
        if (kind == ExpectKind::NoPopup) {
            if (l.argc() != 1) return "expect no-popup takes nothing more";
            return [](ScenarioRunner& r) {
                std::string got;
                // Keeps the first popup found for the failure message. A popup with empty text
                // still fails the check, because got then holds at least the word "popup" and a
                // pair of quotes.
                for (auto& e : Timeline::Seen())
                    if (e.kind == TimelineKind::Popup && got.empty()) got = "popup " + Quote(e.text);
                r.Expect(got.empty(), "no popup", got);
            };
        }
        if (l.argc() < 2) return "expect " + what + " needs a text";
        if (kind == ExpectKind::Popup) {
            PopupCheck p;
            if (auto e = ParsePopup(l, p); !e.empty()) return e;
            return [p](ScenarioRunner& r) {
                // The text and the duration must fit the same popup. Durations agree when they
                // differ by less than a thousandth of a second: for 2 seconds, 2.0005 passes and
                // 2.01 does not.
                bool seen = false;
                for (auto& e : Timeline::Seen())
                    if (e.kind == TimelineKind::Popup && p.text.Matches(e.text) &&
                        (!p.timed || std::abs(e.seconds - p.seconds) < 1e-3))
                        seen = true;
                r.Expect(seen, "popup " + p.text.Shown() + (p.timed ? fmt::format(" for {}s", p.seconds) : ""),
                         "no such popup");
            };
        }
        TextPattern text;
        if (auto e = ReadPattern(l.RestFrom(1), text); !e.empty()) return e;
        if (kind == ExpectKind::NoLog)
            return [text](ScenarioRunner& r) {
                r.Expect(!LogSeen(text, false), "no log " + text.Shown(), "that line");
            };
        // The keyword is copied along so that one action serves both forms: it opens the expected
        // text in the message, while errors narrows the search to error lines.
        return [text, what, errors = kind == ExpectKind::Error](ScenarioRunner& r) {
            r.Expect(LogSeen(text, errors), what + " " + text.Shown(), "no such line");
        };
    }});

// Narration of the scenario's own, written on the timeline between the app's lines.
const bool kNote = RegisterCommand({"note", "note TEXT",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() < 1) return "note needs a text";
        // Takes the rest of the line from its first argument, so a note of several words needs no
        // quotes.
        return [text = l.RestFrom(0)](ScenarioRunner&) { Timeline::Write(TimelineKind::Note, text); };
    }, true});

const bool kClear = RegisterCommand({"clear", "clear",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 0, 0); !e.empty()) return e;
        return [](ScenarioRunner&) { Timeline::Clear(); };
    }});

// A value as JSON of its own type: numbers, booleans, arrays of numbers, null for none;
// objects and assets read as their names, as in text.
nlohmann::ordered_json Typed(const Value& v) {
    switch (v.kind) {
        case Value::Kind::None: return nullptr;
        case Value::Kind::Bool: return v.flag;
        case Value::Kind::Number: return v.number;
        case Value::Kind::Numbers: return v.numbers;
        case Value::Kind::List: {
            // Made an array explicitly so that an empty list prints as [] and not as null.
            nlohmann::ordered_json items = nlohmann::ordered_json::array();
            // Lists may hold lists; each item is converted by its own kind, so the nesting is
            // kept.
            for (const Value& item : v.items) items.push_back(Typed(item));
            return items;
        }
        default: return v.ToString();
    }
}

const bool kDump = RegisterCommand({"dump", "dump PATH",
    [](const ScenarioLine& l) -> Checked {
        if (auto e = Count(l, 1, 1); !e.empty()) return e;
        ScenePath path;
        std::string why;
        if (!ScenePath::Read(l.arg(0), path, why)) return why;
        return [path](ScenarioRunner& r) {
            // A path can yield several values, and each is written as a line of its own, in JSON
            // as a complete object.
            for (auto& [at, value] : path.Dump()) {
                if (r.json()) {
                    // The ordered type keeps the keys in the order they are added: kind, path,
                    // value.
                    nlohmann::ordered_json j;
                    j["kind"] = "dump";
                    j["path"] = at;
                    j["value"] = Typed(value);
                    // An indent of -1 keeps the object on one line. The replace handler
                    // substitutes bytes that are not valid UTF-8; the library's default would
                    // throw on them and cut the dump short.
                    r.out() << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
                } else {
                    r.out() << at << " = " << EscapeLine(value.ToString()) << '\n';
                }
            }
        };
    }});

}  // namespace
}  // namespace retablo
