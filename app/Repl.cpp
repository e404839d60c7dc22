/*
 * Runs an interactive session: it reads a line at a time, passes it to the ScenarioRunner and
 * keeps the highest status until quit, exit or the end of input. Lines come through a LineEditor
 * from a module loaded at run time, or from a plain reader when loading fails. Completion
 * candidates are gathered anew on each request from the registered commands, the scene's objects
 * and the classes. BeginTyped opens the session and EndTyped closes it, after the history is
 * saved; if it cannot begin, Finish(2) ends it instead.
 */
#include "app/Repl.h"

#include "app/LineEditor.h"
#include "app/Scenario.h"
#include "app/Subcommand.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Module.h"
#include "platform/engine/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

namespace retablo {
namespace {

constexpr const char* kPrompt = "retablo> ";
constexpr int kHistoryLines = 1000;

void Names(const GameObject& g, std::set<std::string>& out) {
    out.insert(g.name());
    for (auto& child : g.children()) Names(*child, out);
}

// Every word that may come next: commands first in a line, then objects, @classes, and
// after a dot the properties, components, fields and operations there may be.
std::set<std::string> Candidates(bool first, bool afterDot) {
    std::set<std::string> out;
    if (first) {
        for (const CommandInfo* c : AllCommands()) out.insert(c->name);
        out.insert("quit");
        return out;
    }
    if (afterDot) {
        for (const char* p : {"active", "activeInHierarchy", "name", "parent", "childCount", "position",
                              "localPosition", "rotation", "localRotation", "eulerAngles", "localEulerAngles",
                              "localScale", "lossyScale", "gameObject", "enabled", "count"})
            out.insert(p);
        // What stands before the dot is not looked up: the members of all registered classes are
        // offered, whatever the object has.
        for (const ClassInfo* c : Registry::All()) {
            out.insert(c->name);
            for (const FieldInfo& f : c->fields) out.insert(f.name);
            for (const OperationInfo& op : c->operations) out.insert(op.name);
        }
        return out;
    }
    for (GameObject* root : Engine::Instance().Roots()) Names(*root, out);
    for (const ClassInfo* c : Registry::All()) out.insert("@" + c->name);
    return out;
}

// The words that may stand for `word`, whose line reads `before` up to it.
std::vector<std::string> Complete(const std::string& before, const std::string& word) {
    const bool first = before.find_first_not_of(" \t") == std::string::npos;
    // Only the part after the last dot is matched: "Cube.loc", typed after a command, splits into
    // "Cube." and "loc", and localPosition comes back as "Cube.localPosition". Without a dot the
    // whole word is matched.
    const size_t dot = word.rfind('.');
    const std::string head = dot == std::string::npos ? "" : word.substr(0, dot + 1);
    const std::string tail = dot == std::string::npos ? word : word.substr(dot + 1);
    std::vector<std::string> matches;
    for (const std::string& c : Candidates(first, dot != std::string::npos))
        if (c.starts_with(tail)) matches.push_back(head + c);
    return matches;
}

// Lines as they are typed, without editing: what the REPL reads when the line editor's
// module cannot be loaded.
class PlainLines final : public LineEditor {
public:
    void Start(const std::string&, Completer, const std::string&) override {}
    bool ReadLine(const std::string& prompt, std::string& line) override {
        std::cout << prompt << std::flush;
        return static_cast<bool>(std::getline(std::cin, line));
    }
    void AddHistory(const std::string&) override {}
    void SaveHistory(const std::string&, int) override {}
};

}  // namespace

std::string DefaultHistoryFile() {
    // A variable set but empty counts as unset; otherwise the path would start at the root folder.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/retablo/history";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/retablo/history";
    return "";
}

int RunRepl(ScenarioRunner& runner, const std::string& historyFile, const AcceptedLine& accepted) {
    static PlainLines plain;
    LineEditor* editor = &plain;
    std::string unedited;
    try {
        editor = &LoadLineEditor();
    } catch (const ModuleError& e) {
        unedited = std::string(e.what()) + "; lines are read without editing, history or completion";
    }
    editor->Start("retablo", &Complete, historyFile);
    std::cout << VersionText() << ": type scenario commands; help lists them, quit or Ctrl-D ends." << std::endl;
    if (!runner.BeginTyped("-")) return runner.Finish(2);
    if (!unedited.empty()) Debug::LogError(unedited);
    int status = 0, number = 0;
    for (;;) {
        std::string line;
        if (!editor->ReadLine(kPrompt, line)) {  // Ctrl-D
            std::cout << '\n';
            break;
        }
        ++number;
        const size_t from = line.find_first_not_of(" \t");
        // The npos test comes first because substr(npos) would throw on a blank line.
        if (from != std::string::npos && (line.substr(from) == "quit" || line.substr(from) == "exit")) break;
        if (from != std::string::npos) editor->AddHistory(line);
        const int s = runner.RunTyped(line, number);
        std::cout.flush();
        // A line with a failed expect (1) is still passed on, a bad line (2) is not. accepted may
        // be empty, and calling it then would throw.
        if (s != 2 && accepted) accepted(line);
        // The highest wins: lines giving 0, 2 and 1 end the session with 2.
        status = std::max(status, s);
    }
    if (!historyFile.empty()) {
        std::error_code ignored;
        // An error here is dropped, so a missing history folder does not change the session's
        // status.
        std::filesystem::create_directories(std::filesystem::path(historyFile).parent_path(), ignored);
        editor->SaveHistory(historyFile, kHistoryLines);
    }
    return runner.EndTyped(status);
}

}  // namespace retablo

namespace retablo {

LineEditor& LoadLineEditor() {
    // Loaded on the first call and kept until the program exits, so the returned reference stays
    // valid. If loading throws, the static stays uninitialized and the next call tries again.
    static Module module("libretablo_lineedit.so", "retablo_lineedit_module", kLineEditorVersion);
    return module.Interface<LineEditor>();
}

}  // namespace retablo
