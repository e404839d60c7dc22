// The program: its subcommands, their help, the version and mistyped commands.
#include "app/Subcommand.h"

#include "app/Suggest.h"
#include "platform/engine/Application.h"
#include "platform/engine/Registry.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>

namespace retablo {

extern const char* const kVersion;
extern const char* const kCommit;

namespace {

// registeredAt keeps the source file of each name, so a clash can name both places. std::less<>
// lets a string_view be looked up without building a string.
struct SubcommandTable {
    std::map<std::string, SubcommandInfo, std::less<>> commands;
    std::map<std::string, std::string, std::less<>> registeredAt;
};
// Built on the first call, so constants such as kHelp can register during static initialization in
// whatever order the source files start up.
SubcommandTable& Table() {
    static SubcommandTable table;
    return table;
}

constexpr const char* kAbout =
    "retablo: an augmented-reality app (a body-systems guide, a scene launcher, a sparse spatial map\n"
    "authoring tool and tracking demos) on a simulated platform, run frame by frame from scenario files.";

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& [name, info] : Table().commands) names.push_back(name);
    return names;
}

int UnknownCommand(const std::string& word) {
    std::cerr << "retablo: '" << word << "' is not a command" << DidYouMean(word, Names())
              << "\nRun 'retablo help' for the list of commands.\n";
    return 2;
}

}  // namespace

bool RegisterSubcommand(SubcommandInfo info, SourceSite where) {
    // try_emplace leaves an existing entry alone, so on a duplicate it->second still holds the
    // first file, for the message.
    auto [it, added] = Table().registeredAt.try_emplace(info.name, where.file_name());
    if (!added)
        StopAtStartUp("two subcommands are named " + info.name + ": one in " + it->second + ", one in " +
                      where.file_name());
    std::string name = info.name;
    Table().commands.emplace(std::move(name), std::move(info));
    return true;
}

// The pointers lead into map nodes, which stay put as further commands are added; they come in
// name order.
std::vector<const SubcommandInfo*> AllSubcommands() {
    std::vector<const SubcommandInfo*> out;
    for (auto& [name, info] : Table().commands) out.push_back(&info);
    return out;
}

std::string VersionText() { return std::string("retablo ") + kVersion + " (commit " + kCommit + ")"; }

std::string DefaultDataFolderText() { return Application::DefaultPersistentDataPath(); }

// An empty command means the program itself; "run" gives the prefix "retablo run" and the hint
// 'retablo help run'.
int UsageError(const std::string& command, const std::string& why) {
    const std::string who = command.empty() ? "retablo" : "retablo " + command;
    std::cerr << who << ": " << why << "\nRun 'retablo help" << (command.empty() ? "" : " " + command) << "' for "
              << (command.empty() ? "the list of commands" : "its arguments and options") << ".\n";
    return 2;
}

int RunProgram(int argc, const char* const* argv) {
    CLI::App app{kAbout, "retablo"};
    app.set_version_flag("--version", VersionText(), "Print the version and commit, and exit");
    // None is allowed so a bare `retablo` reaches the help below. The limit of one also lets `help
    // run` read run as help's argument, not a second command.
    app.require_subcommand(0, 1);
    app.footer("Data folder (--data) by default: " + DefaultDataFolderText() +
               "\nRun 'retablo help COMMAND' for a command's arguments and options.");
    // A command named first is the only one that can run: the others' arguments and options
    // are left out (making them is most of what a short command costs), but for help, which
    // describes them.
    const bool named = argc >= 2 && argv[1][0] != '-' && std::string_view(argv[1]) != "help";
    // Holds only subcommands whose setup ran, which at() below relies on: `retablo run x` sets up
    // run alone, and run is what gets parsed.
    std::map<const CLI::App*, SubcommandMain> mains;
    for (const SubcommandInfo* info : AllSubcommands()) {
        CLI::App* sub = app.add_subcommand(info->name, info->summary);
        sub->set_version_flag("--version", VersionText(), "Print the version and commit, and exit");
        if (!named || info->name == argv[1]) mains[sub] = info->setup(*sub);
    }

    // Tested before parsing, so a mistyped word gets a suggestion instead of the parser's own
    // error. Words starting with a dash are left to the parser.
    if (argc >= 2 && argv[1][0] != '-' && !Table().commands.count(std::string_view(argv[1])))
        return UnknownCommand(argv[1]);
    // CLI::Success derives from CLI::ParseError, so its handler has to come first; otherwise
    // --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        auto parsed = app.get_subcommands();
        return UsageError(parsed.empty() ? "" : parsed.front()->get_name(), e.what());
    }
    auto parsed = app.get_subcommands();
    if (parsed.empty()) {
        std::cerr << app.help();
        return 2;
    }
    return mains.at(parsed.front())();
}

namespace {

const bool kHelp = RegisterSubcommand({"help", "Print the list of commands, or a command's arguments and options",
    [](CLI::App& sub) -> SubcommandMain {
        // Shared because the parser writes to the string after this setup has returned; the
        // returned function keeps it alive until it runs.
        auto command = std::make_shared<std::string>();
        sub.add_option("command", *command, "The command to describe");
        return [&sub, command] {
            const CLI::App* top = sub.get_parent();
            if (command->empty()) {
                // help() would describe the command chosen, this one.
                std::cout << top->get_formatter()->make_help(top, "retablo", CLI::AppFormatMode::Normal);
                return 0;
            }
            // The empty filter asks for every subcommand; without an argument the call would give
            // only those parsed, here help itself.
            for (const CLI::App* s : top->get_subcommands({}))
                if (s->get_name() == *command) {
                    std::cout << s->help("retablo");
                    return 0;
                }
            std::cerr << "retablo help: '" << *command << "' is not a command" << DidYouMean(*command, Names())
                      << "\nRun 'retablo help' for the list of commands.\n";
            return 2;
        };
    }});

}  // namespace
}  // namespace retablo
