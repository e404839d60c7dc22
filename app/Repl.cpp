#include "app/Repl.h"

#include "app/Scenario.h"
#include "app/Subcommand.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"

#include <cstdio>
#include <editline/readline.h>

#include <cstdlib>
#include <cstring>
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

std::vector<std::string> gMatches;

char* NextMatch(const char*, int state) {
    static size_t next;
    if (state == 0) next = 0;
    return next < gMatches.size() ? ::strdup(gMatches[next++].c_str()) : nullptr;
}

char** Complete(const char* text, int start, int) {
    ::rl_attempted_completion_over = 1;  // never file names
    const std::string line(::rl_line_buffer, static_cast<size_t>(start));
    const bool first = line.find_first_not_of(" \t") == std::string::npos;
    const std::string word = text;
    const size_t dot = word.rfind('.');
    const std::string head = dot == std::string::npos ? "" : word.substr(0, dot + 1);
    const std::string tail = dot == std::string::npos ? word : word.substr(dot + 1);
    gMatches.clear();
    for (const std::string& c : Candidates(first, dot != std::string::npos))
        if (c.starts_with(tail)) gMatches.push_back(head + c);
    return ::rl_completion_matches(text, NextMatch);
}

}  // namespace

std::string DefaultHistoryFile() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/retablo/history";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/retablo/history";
    return "";
}

int RunRepl(ScenarioRunner& runner, const std::string& historyFile, const AcceptedLine& accepted) {
    ::rl_readline_name = "retablo";
    ::rl_attempted_completion_function = Complete;
    ::rl_basic_word_break_characters = const_cast<char*>(" \t\"");
    ::using_history();
    if (!historyFile.empty()) ::read_history(historyFile.c_str());
    std::cout << VersionText() << ": type scenario commands; help lists them, quit or Ctrl-D ends." << std::endl;
    if (!runner.BeginTyped("-")) return runner.Finish(2);
    int status = 0, number = 0;
    for (;;) {
        char* typed = ::readline(kPrompt);
        if (!typed) {  // Ctrl-D
            std::cout << '\n';
            break;
        }
        std::string line = typed;
        std::free(typed);
        ++number;
        const size_t from = line.find_first_not_of(" \t");
        if (from != std::string::npos && (line.substr(from) == "quit" || line.substr(from) == "exit")) break;
        if (from != std::string::npos) ::add_history(line.c_str());
        const int s = runner.RunTyped(line, number);
        std::cout.flush();
        if (s != 2 && accepted) accepted(line);
        status = std::max(status, s);
    }
    if (!historyFile.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(historyFile).parent_path(), ignored);
        ::stifle_history(kHistoryLines);
        ::write_history(historyFile.c_str());
    }
    return runner.EndTyped(status);
}

}  // namespace retablo
