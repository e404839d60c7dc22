#pragma once
// The program's subcommands (`retablo run`, `retablo test`...). Each registers itself from a
// static initialiser of its own source file: one function that adds its options to its
// CLI11 command and returns what runs it.
//
//     const bool kScenes = RegisterSubcommand({"scenes", "List the scenes of the build.",
//         [](CLI::App&) -> SubcommandMain { return [] { ...; return 0; }; }});
#include "platform/engine/SourceSite.h"

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace retablo {

// What a subcommand does once its words are read; its exit status.
using SubcommandMain = std::function<int()>;

struct SubcommandInfo {
    std::string name;
    std::string summary;  // one line, for the list of commands
    // Adds the subcommand's arguments and options; the footer of its help says the rest.
    std::function<SubcommandMain(CLI::App&)> setup;
};

// A second subcommand of one name stops the program at start-up, naming both.
bool RegisterSubcommand(SubcommandInfo info, SourceSite where = SourceSite::current());
// Every subcommand, by name.
std::vector<const SubcommandInfo*> AllSubcommands();

// "retablo VERSION (commit COMMIT)"
std::string VersionText();
// The whole program: reads the command line, runs the subcommand, returns the exit status.
int RunProgram(int argc, const char* const* argv);
// What a subcommand's bad words print, pointing at its own help; status 2.
int UsageError(const std::string& command, const std::string& why);

// The folder that --data means when it is not given, for the help texts.
std::string DefaultDataFolderText();

}  // namespace retablo
