#pragma once
// What the REPL asks of libedit, behind the interface of the module that holds every use of
// it (libretablo_lineedit.so, loaded when the REPL starts: see platform/engine/Module.h).
// Only this header is shared between the two; it must stay plain C++ so both sides agree on
// it (bump kLineEditorVersion with any change).
#include <functional>
#include <string>
#include <vector>

namespace retablo {

inline constexpr int kLineEditorVersion = 1;

class LineEditor {
public:
    // The words that may stand for `word`, whose line reads `before` up to it.
    using Completer = std::function<std::vector<std::string>(const std::string& before, const std::string& word)>;

    // Readies line editing for the program `name`, Tab completing with `complete` (never
    // file names), and reads the history kept in historyFile (none when empty).
    virtual void Start(const std::string& name, Completer complete, const std::string& historyFile) = 0;
    // One line typed after the prompt; false at the end of input (Ctrl-D).
    virtual bool ReadLine(const std::string& prompt, std::string& line) = 0;
    virtual void AddHistory(const std::string& line) = 0;
    // Writes the last `lines` lines of history to the file.
    virtual void SaveHistory(const std::string& historyFile, int lines) = 0;

protected:
    ~LineEditor() = default;
};

// The module, loaded on first call; throws ModuleError when it cannot be loaded.
LineEditor& LoadLineEditor();

}  // namespace retablo
