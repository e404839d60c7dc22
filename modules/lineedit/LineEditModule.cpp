// The module that holds every use of libedit: the program loads it when the REPL starts, so
// that every other run never loads libedit (nor the terminal and BSD libraries it brings).
#include "app/LineEditor.h"
#include "platform/engine/Module.h"

#include <cstdio>
#include <editline/readline.h>

#include <cstdlib>
#include <cstring>

namespace retablo {
namespace {

// Held at file level because libedit's callbacks are plain functions with no argument for an
// object.
LineEditor::Completer gComplete;
std::vector<std::string> gMatches;

// libedit calls this with state 0 first, then until it gets null. It frees each string itself,
// hence the strdup.
char* NextMatch(const char*, int state) {
    static size_t next;
    if (state == 0) next = 0;
    return next < gMatches.size() ? ::strdup(gMatches[next++].c_str()) : nullptr;
}

char** Complete(const char* text, int start, int) {
    ::rl_attempted_completion_over = 1;  // never file names
    // The completer gets the text before the word and the word itself: for "open Gui", start is 5,
    // giving "open " and "Gui".
    gMatches = gComplete ? gComplete(std::string(::rl_line_buffer, static_cast<size_t>(start)), text)
                         : std::vector<std::string>{};
    return ::rl_completion_matches(text, NextMatch);
}

class Editor final : public LineEditor {
public:
    void Start(const std::string& name, Completer complete, const std::string& historyFile) override {
        name_ = name;
        gComplete = std::move(complete);
        ::rl_readline_name = name_.c_str();
        ::rl_attempted_completion_function = Complete;
        ::rl_basic_word_break_characters = const_cast<char*>(" \t\"");
        ::using_history();
        if (!historyFile.empty()) ::read_history(historyFile.c_str());
    }
    // False means end of input and leaves line untouched; an empty line still returns true. The
    // buffer comes from malloc, so it is released with free.
    bool ReadLine(const std::string& prompt, std::string& line) override {
        char* typed = ::readline(prompt.c_str());
        if (!typed) return false;
        line = typed;
        std::free(typed);
        return true;
    }
    void AddHistory(const std::string& line) override { ::add_history(line.c_str()); }
    void SaveHistory(const std::string& historyFile, int lines) override {
        ::stifle_history(lines);
        ::write_history(historyFile.c_str());
    }

private:
    // Kept as a member because rl_readline_name holds only a pointer to its characters.
    std::string name_;
};

}  // namespace
}  // namespace retablo

extern "C" RETABLO_MODULE_EXPORT retablo::LineEditor* retablo_lineedit_module(int version) {
    if (version != retablo::kLineEditorVersion) return nullptr;
    static retablo::Editor editor;
    return &editor;
}
