#pragma once
// Scenario files: parsing, the command table and the runner.
#include "app/RunPictures.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SourceSite.h"
#include "platform/engine/Value.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

struct ClassInfo;
using ClassSet = std::vector<const ClassInfo*>;

struct Word {
    std::string text;   // unescaped
    bool quoted = false;
    size_t start = 0;   // offset of the word in its line
};

struct ScenarioLine {
    int number = 0;
    double dt = 0;  // the frame duration in force when the line runs
    std::string source;  // the line without its comment
    std::vector<Word> words;
    std::string folder;  // of the scenario file; empty for standard input and the tour

    const std::string& command() const { return words.front().text; }
    size_t argc() const { return words.size() - 1; }
    const std::string& arg(size_t i) const { return words.at(i + 1).text; }
    // The rest of the line from argument i on, as one text: a lone quoted word gives its
    // unescaped text, anything else the line as written.
    std::string RestFrom(size_t i) const;
    // A file the line names: a relative one in the scenario file's folder when it is there,
    // else as written (from the current folder).
    std::string FilePath(const std::string& written) const;
    // A file the line writes: a relative one in the scenario file's folder when the folder it
    // goes in is there, else as written (from the current folder).
    std::string OutputPath(const std::string& written) const;
};

// Splits one line into words; false (and why) for an unterminated quote or a bad escape.
bool SplitLine(std::string_view line, int number, ScenarioLine& out, std::string& why);

// A failure while a scenario runs: 1 for a failed expectation, 2 for a bad command.
struct ScenarioFailure : std::runtime_error {
    int status;
    // What a failed expectation wanted and found, and the path it read, for its record.
    std::string expected, got, path;
    ScenarioFailure(int s, const std::string& what) : std::runtime_error(what), status(s) {}
};

// The cap on a scenario's size, RETABLO_MAX_SCENARIO_BYTES (default 64 MiB).
constexpr std::string_view kMaxScenarioBytesSetting = "MAX_SCENARIO_BYTES";
constexpr size_t kDefaultMaxScenarioBytes = size_t{64} << 20;

struct RunOptions {
    double dt = 1.0 / 60.0;
    bool json = false;
    // A failed expect is reported and the run goes on; the status still says it failed.
    bool keepGoing = false;
    // Every random choice the app shows (map IDs) follows from it; none: the system's.
    std::optional<std::uint64_t> seed;
    // What standard input may bring in all, as a file may hold.
    size_t maxBytes = kDefaultMaxScenarioBytes;
    PictureOptions pictures;
};

// Bounds that keep every run finite: frames a single command runs, and a frame's duration.
constexpr long long kMaxFramesPerCommand = 100'000'000;
constexpr double kMinDt = 1e-6, kMaxDt = 10;
// Why a frame duration is refused, or an empty text.
std::string CheckDt(const std::string& word, double& out);
// Why a seed is refused (a whole number from 0 to 2^64 - 1, as --seed takes), or an empty text.
std::string ReadSeed(const std::string& word, std::uint64_t& out);

class ScenarioRunner;
// Takes one line that a session ran, as it is accepted.
using AcceptedLine = std::function<void(const std::string& line)>;

// What a checked command does when the run reaches it.
using Action = std::function<void(ScenarioRunner&)>;

// What a command's check makes of its words: why they are wrong, or the action to run.
class Checked {
public:
    Checked(std::string why) : why_(std::move(why)) {}
    Checked(const char* why) : why_(why) {}
    template <class F>
        requires std::invocable<F&, ScenarioRunner&>
    Checked(F action) : action_(std::move(action)) {}

    bool ok() const { return static_cast<bool>(action_); }
    const std::string& why() const { return why_; }
    Action& action() { return action_; }

private:
    std::string why_;
    Action action_;
};

// A scenario command. `check` reads the words once, before any frame runs, into either
// why they are wrong or the action that the run executes; everything that can be known
// from the words alone (numbers, keywords, paths, classes, operations) is read there and
// captured by the action, which looks up only what the scene holds when it runs:
//
//     const bool kDt = RegisterCommand({"dt", "dt SECONDS", [](const ScenarioLine& l) -> Checked {
//         if (auto e = Count(l, 1, 1); !e.empty()) return e;
//         double d;
//         if (!ParseNumber(l.arg(0), d) || d <= 0) return "\"" + l.arg(0) + "\" is not ...";
//         return [d](ScenarioRunner& r) { r.SetDt(d); };
//     }, true});
//
// A failure while the action runs throws ScenarioFailure (status 2 for a name that the
// scene does not hold, 1 for a failed expectation through ScenarioRunner::Expect).
struct CommandInfo {
    std::string name;
    std::string usage;
    std::function<Checked(const ScenarioLine&)> check;
    // Settings that apply before the first scene loads (screen, platform...).
    bool setting = false;
};

// A keyword and the value it stands for; commands read their keywords through one table.
template <class E>
struct Keyword {
    std::string_view word;
    E value;
};
template <class E, size_t N>
bool ReadKeyword(std::string_view word, const Keyword<E> (&table)[N], E& out) {
    for (const Keyword<E>& k : table)
        if (k.word == word) {
            out = k.value;
            return true;
        }
    return false;
}

// The words' count is within [min, max], or why not ("frames takes 1 argument").
std::string Count(const ScenarioLine& l, size_t min, size_t max);

// Commands register themselves from static initialisers of their own source files. A
// second command of one name stops the program at start-up, naming both.
bool RegisterCommand(CommandInfo command, SourceSite where = SourceSite::current());
const CommandInfo* FindCommand(std::string_view name);
std::vector<const CommandInfo*> AllCommands();

class ScenarioRunner {
public:
    ScenarioRunner(RunOptions options, std::ostream& out, std::ostream& err);
    ~ScenarioRunner();

    // Runs a whole scenario: every line is checked first, then run. Returns the exit status.
    int RunText(std::string_view text, const std::string& fileName);
    // Checks a whole scenario without running it: 0 when every line is well formed, else 2
    // (each bad line reported).
    int CheckText(std::string_view text, const std::string& fileName);
    // Runs lines as they are typed; a bad line is reported and skipped; the run stops at the
    // first failed expect. Each line that was run goes to accepted as soon as it has, when given.
    int RunInteractive(std::istream& in, const std::string& fileName, const AcceptedLine& accepted = {});
    // One typed line at a time (the REPL): its status, 0, 1 for a failed expect or 2 for a
    // bad line or a name the scene does not hold. BeginTyped first; Finish at the end.
    // BeginTyped is false when the pictures asked for cannot be made (status 2).
    bool BeginTyped(const std::string& fileName);
    int RunTyped(const std::string& raw, int number);
    int EndTyped(int status);
    // With --json, the run's last record; the status, or 2 when the output is gone.
    int Finish(int status);

    // For commands.
    void RunFrames(long n);
    void RunFor(double seconds);
    void SetDt(double dt) { options_.dt = dt; }
    // A scenario's `seed`: refused once a frame has run; the command line's --seed, when
    // given, wins over it.
    void SetSeed(std::uint64_t seed);
    double dt() const { return options_.dt; }
    std::ostream& out() { return out_; }
    bool json() const { return options_.json; }
    // Loads the first scene of the build list when no scene has been loaded yet.
    void EnsureScene();
    void Expect(bool held, const std::string& expected, const std::string& got, const std::string& path = "");

private:
    struct Step;
    bool Read(std::string_view raw, int number, Step& out, std::string& why);
    // Reads and checks every line; the number of bad ones.
    int ReadAll(std::string_view text, const std::string& fileName, std::vector<Step>& steps);
    // Output that could not be written stops the run.
    bool Written(int number);
    int Execute(Step& step);
    // With --json: a failure or error as a record in the stream, and the run's last record.
    void Record(const char* kind, int line, const std::string& message, const ScenarioFailure* failure = nullptr);
    // The error record of a line refused before it runs, with the path it reads where it has one.
    void RecordRefused(std::string_view raw, int line, const std::string& why);
    void RunFrame();
    // Pictures asked for: opened before the first frame (false: status 2), closed at the end.
    bool StartPictures();
    int RunLines(std::istream& in, const AcceptedLine& accepted);
    int FinishPictures(int status);
    RunOptions options_;
    std::unique_ptr<RunPictures> pictures_;
    std::ostream& out_;
    std::ostream& err_;
    std::string file_;
    std::string folder_;  // the scenario file's, where the files it names are looked for first
    double readingDt_ = 0;  // the frame duration as lines are read, before they run
    int readingFramesLine_ = 0;  // the first line read that runs frames, or 0
};

// Word helpers for commands.
bool ParseNumber(const std::string& word, double& out);
bool ParseInteger(const std::string& word, long& out);
// A number word read against the range of what it sets: every number lands in a type, and
// one outside that type's range (or the command's bound) is refused, not wrapped.
enum class Reading { Ok, NotANumber, OutOfRange };
Reading ReadInteger(const std::string& word, long long lo, long long hi, long long& out);
Reading ReadNumber(const std::string& word, double lo, double hi, double& out);
// "a whole number from LO to HI", "a number from LO to HI", with LO and HI as written.
std::string RangeText(bool whole, double lo, double hi);
// What a value at a path can be: where it is a bool, a number or numbers, an expected
// value that cannot be one is a malformed line, not a failed check.
struct ValueShape {
    enum class Kind { Any, Bool, Number, Numbers } kind = Kind::Any;
    size_t count = 0;  // of numbers
};
// Why VALUE cannot be a value of that shape at PATH, or empty.
std::string CheckValue(const ValueShape& shape, const std::string& value, const std::string& path);
// The shape of what the app holds.
ValueShape ShapeOf(const Value& v);

// A path into the running scenes (`A/B.C`, `@Class.field[2].count`), read once: what can
// be known before the scene exists is checked as it is read.
class ScenePath {
public:
    static bool Read(const std::string& text, ScenePath& out, std::string& why);
    const std::string& text() const { return text_; }
    // What the path reads as now; a path that names nothing there fails with status 2.
    Value Resolve() const;
    // What the path leads to is known to be, before the scene exists (a class's field, an
    // object's property), or Any.
    ValueShape StaticShape() const;
    // The paths and values `dump` prints for the path.
    std::vector<std::pair<std::string, Value>> Dump() const;

    struct Parsed;

private:
    std::string text_;
    std::shared_ptr<const Parsed> parsed_;
};

// A NAME word of a command: an object's name (or `A/B/C` from a root), or a path that
// leads to an object or to a component, then its object (`@MapGridController.cells[1]`).
// A word that starts with @ is a path; one with a dot is first an object's name, then a
// path; any other is a name.
class ObjectName {
public:
    static bool Read(const std::string& word, ObjectName& out, std::string& why);
    const std::string& text() const { return text_; }
    // The first object of that name that `accepts` takes; for a path, the object it leads
    // to when `accepts` takes it. A path that leads nowhere fails with status 2.
    GameObject* Find(const std::function<bool(GameObject&)>& accepts) const;
    // The first component of one of the classes: on the first object of that name that
    // carries one, or the component a path leads to, or one on the object it leads to.
    Component* FindComponent(const ClassSet& classes) const;
    // " (did you mean 'NAME'?)" for the nearest name of a live object that `carries` takes
    // (any object without it), for a name that found nothing; else empty.
    std::string Suggestion(const std::function<bool(GameObject&)>& carries = {}) const;
    // Written as an object's own name, not as a path to one.
    bool plainName() const { return mayBeName_ && text_.find('/') == std::string::npos; }

private:
    struct Found {
        GameObject* object = nullptr;
        Component* component = nullptr;
    };
    Found Follow() const;
    std::string text_;
    bool path_ = false, mayBeName_ = true;
    ScenePath scenePath_;
};

// The object a command works, picked by NAME as the first that `carries` takes. Where the
// one picked cannot be worked (`usable` says no) and other objects that `carries` takes
// share its name, a warning on the timeline says so, naming the others by their paths.
GameObject* PickInteractive(const std::string& command, const ObjectName& name,
                            const std::function<bool(GameObject&)>& carries,
                            const std::function<bool(GameObject&)>& usable);

// The control of type T that a command picked by NAME, warned about as PickInteractive does.
template <class T>
T* PickControl(const std::string& command, const ObjectName& name) {
    GameObject* g = PickInteractive(
        command, name, [](GameObject& o) { return o.GetComponent<T>() != nullptr; },
        [](GameObject& o) {
            const T& c = *o.GetComponent<T>();
            if constexpr (requires { c.pressable(); }) return c.pressable();
            else return c.workable();
        });
    return g ? g->GetComponent<T>() : nullptr;
}

template <class T>
T* FindControl(const ObjectName& name) {
    GameObject* g = name.Find([](GameObject& o) { return o.GetComponent<T>() != nullptr; });
    return g ? g->GetComponent<T>() : nullptr;
}

// The component classes a scenario names: `NAMESPACE::CLASS` that one class, `CLASS` every
// class of that short name (classes of two scenes may share one).
ClassSet ClassesNamed(std::string_view written);
// The first object of that name carrying a component of the class (or of type T).
GameObject* FindObjectWith(const std::string& name, const ClassInfo* cls);
GameObject* FindObjectWith(const std::string& name, const ClassSet& classes);
// The first component of the class (or a class derived from it) in the loaded scenes.
Component* FindFirstComponent(const ClassInfo& cls);
Component* FindFirstComponent(const ClassSet& classes);
Component* ComponentOn(const GameObject& g, const ClassInfo& cls);
Component* ComponentOn(const GameObject& g, const ClassSet& classes);
template <class T>
T* FindControl(const std::string& name) {
    GameObject* g = FindFirst(name, [](GameObject& o) { return o.GetComponent<T>() != nullptr; });
    return g ? g->GetComponent<T>() : nullptr;
}

// The cap in force; why the setting was not usable (and the default taken), or empty.
size_t MaxScenarioBytes(std::string& why);
// "too large (over N bytes)"
std::string TooLarge(size_t maxBytes);

// Reads a whole scenario file of at most maxBytes, reading no further; false and why for one
// that cannot be opened or read (a folder, say) or is larger.
bool ReadScenarioFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why);

extern const char* const kTourScenario;

}  // namespace retablo
