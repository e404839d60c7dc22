#pragma once
// The REPL: `retablo run -` on a terminal, with line editing, history and completion.
#include <functional>
#include <string>

namespace retablo {

class ScenarioRunner;
using AcceptedLine = std::function<void(const std::string& line)>;  // as in Scenario.h

// Reads commands from the terminal until `quit` or Ctrl-D. A failed expect is reported and
// the session goes on; the status says whether any failed (1) or any line was bad (2).
// Each line that was run goes to accepted as soon as it has. History lives in historyFile
// (none when empty).
int RunRepl(ScenarioRunner& runner, const std::string& historyFile, const AcceptedLine& accepted);

// Where the REPL keeps its history: $XDG_STATE_HOME/retablo/history, else
// ~/.local/state/retablo/history; empty when there is no home.
std::string DefaultHistoryFile();

}  // namespace retablo
