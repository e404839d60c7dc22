#pragma once
// Scenario files: parsing, the command table and the runner.
#include "platform/engine/GameObject.h"
#include "platform/engine/Value.h"

#include <functional>
#include <iosfwd>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

struct ClassInfo;

struct Word {
    std::string text;   // unescaped
    bool quoted = false;
    size_t start = 0;   // offset of the word in its line
};

struct ScenarioLine {
    int number = 0;
    std::string source;  // the line without its comment
    std::vector<Word> words;

    const std::string& command() const { return words.front().text; }
    size_t argc() const { return words.size() - 1; }
    const std::string& arg(size_t i) const { return words.at(i + 1).text; }
    // The rest of the line from argument i on, as one text: a lone quoted word gives its
    // unescaped text, anything else the line as written.
    std::string RestFrom(size_t i) const;
};

// Splits one line into words; false (and why) for an unterminated quote or a bad escape.
bool SplitLine(std::string_view line, int number, ScenarioLine& out, std::string& why);

// A failure while a scenario runs: 1 for a failed expectation, 2 for a bad command.
struct ScenarioFailure : std::runtime_error {
    int status;
    ScenarioFailure(int s, const std::string& what) : std::runtime_error(what), status(s) {}
};

struct RunOptions {
    double dt = 1.0 / 60.0;
    bool json = false;
};

class ScenarioRunner;

// A scenario command. `check` looks at the words before any frame runs and returns why
// they are wrong, or an empty text; `run` carries the command out.
struct CommandInfo {
    std::string name;
    std::string usage;
    std::function<std::string(const ScenarioLine&)> check;
    std::function<void(ScenarioRunner&, const ScenarioLine&)> run;
    // Settings that apply before the first scene loads (screen, platform...).
    bool setting = false;
};

// Commands register themselves from static initialisers of their own source files. A
// second command of one name stops the program at start-up, naming both.
bool RegisterCommand(CommandInfo command, std::source_location where = std::source_location::current());
const CommandInfo* FindCommand(std::string_view name);
std::vector<const CommandInfo*> AllCommands();

class ScenarioRunner {
public:
    ScenarioRunner(RunOptions options, std::ostream& out, std::ostream& err);
    ~ScenarioRunner();

    // Runs a whole scenario: every line is checked first, then run. Returns the exit status.
    int RunText(std::string_view text, const std::string& fileName);
    // Runs lines as they are typed; a bad line is reported and skipped.
    int RunInteractive(std::istream& in, const std::string& fileName);

    // For commands.
    void RunFrames(long n);
    void RunFor(double seconds);
    void SetDt(double dt) { options_.dt = dt; }
    double dt() const { return options_.dt; }
    std::ostream& out() { return out_; }
    bool json() const { return options_.json; }
    // Loads the first scene of the build list when no scene has been loaded yet.
    void EnsureScene();
    void Expect(bool held, const std::string& expected, const std::string& got);

private:
    int Execute(const ScenarioLine& line);
    RunOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::string file_;
};

// Word helpers for commands.
bool ParseNumber(const std::string& word, double& out);
bool ParseInteger(const std::string& word, long& out);
// `A.B.C`, `@Class.field[2].count`: checks what can be known before the scene exists.
std::string CheckPath(const std::string& path);
// What the path reads as now; a path that names nothing there fails with status 2.
Value ResolvePath(const std::string& path);
// The lines `dump` prints for a path.
std::vector<std::pair<std::string, std::string>> DumpPath(const std::string& path);
// The component classes a scenario names: `NAMESPACE::CLASS` that one class, `CLASS` every
// class of that short name (classes of two scenes may share one).
using ClassSet = std::vector<const ClassInfo*>;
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

extern const char* const kTourScenario;

}  // namespace retablo
