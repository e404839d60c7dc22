#pragma once
// The REPL: `retablo run -` on a terminal, with line editing, history and completion.
#include <string>

namespace retablo {

class ScenarioRunner;

// Reads commands from the terminal until `quit` or Ctrl-D. A failed expect is reported and
// the session goes on; the status says whether any failed (1) or any line was bad (2).
// The lines that were run go to accepted. History lives in historyFile (none when empty).
int RunRepl(ScenarioRunner& runner, const std::string& historyFile, std::string& accepted);

// Where the REPL keeps its history: $XDG_STATE_HOME/retablo/history, else
// ~/.local/state/retablo/history; empty when there is no home.
std::string DefaultHistoryFile();

}  // namespace retablo
