// The subcommands that list what the build and the stores hold.
#include "app/Subcommand.h"

#include "platform/ar/CloudMaps.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"
#include "spatial_map/MapsCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>

namespace retablo {
namespace {

// Registers the listing subcommands: scenes, stored maps, cloud maps and registered classes. Each
// setup lambda declares its options on the CLI11 subcommand and returns the function that does the
// listing and gives the exit status. Where there are options, both share one StoreArgs, which
// parsing fills between the two steps.
struct StoreArgs {
    std::string data, cloud;
    bool json = false;
    // Worked out when asked for, after parsing; an empty --data counts as not given.
    std::string DataFolder() const { return data.empty() ? Application::DefaultPersistentDataPath() : data; }
};

// CLI11 keeps a reference to a.data and writes to it while parsing, so a has to live until then.
void AddDataOption(CLI::App& sub, StoreArgs& a) {
    sub.add_option("--data", a.data, "Persistent data folder (default: " + DefaultDataFolderText() + ")");
}

const bool kScenesCommand = RegisterSubcommand({"scenes", "List the scenes of the build, one a line, in build order",
    [](CLI::App&) -> SubcommandMain {
        return [] {
            for (auto& name : SceneManager::BuildList()) std::cout << name << '\n';
            return 0;
        };
    }});

const bool kMapsCommand = RegisterSubcommand({"maps", "List the map descriptions stored in the data folder",
    [](CLI::App& sub) -> SubcommandMain {
        // Shared ownership keeps the options alive after this lambda returns: the returned closure
        // holds a copy of the pointer, while the options refer to the fields inside. A local
        // StoreArgs would be gone before parsing.
        auto a = std::make_shared<StoreArgs>();
        AddDataOption(sub, *a);
        sub.add_flag("--json", a->json, "Write each description's JSON text");
        sub.footer(
            "One a line in the store's order: ID<TAB>NAME<TAB>N props, or with --json each description's JSON\n"
            "text. Files that cannot be read are reported on standard error as PATH: why; exit status 1 when\n"
            "there were any, 2 when the listing could not be written.");
        return [a] { return SpatialMap_SparseSpatialMap::RunMapsCommand(a->DataFolder(), a->json, std::cout, std::cerr); };
    }});

const bool kCloudCommand = RegisterSubcommand({"cloud", "List the maps hosted on the simulated cloud service",
    [](CLI::App& sub) -> SubcommandMain {
        auto a = std::make_shared<StoreArgs>();
        sub.add_option("--cloud", a->cloud, "Folder of the cloud service (default: cloud in the data folder)");
        AddDataOption(sub, *a);
        sub.add_flag("--json", a->json, "Write one JSON object a line");
        sub.footer(
            "One a line: ID<TAB>NAME<TAB>N points<TAB>preview (or no preview), or with --json one JSON object a\n"
            "line. Entries that cannot be read are reported on standard error as PATH: why; exit status 1 when\n"
            "there were any.");
        return [a] {
            // Without --cloud the folder follows --data: "--data /tmp/d" makes it /tmp/d/cloud.
            return RunCloudCommand(a->cloud.empty() ? a->DataFolder() + "/cloud" : a->cloud, a->json, std::cout,
                                   std::cerr);
        };
    }});

const bool kClassesCommand = RegisterSubcommand({"classes", "List every registered class, one a line, by its full name",
    [](CLI::App& sub) -> SubcommandMain {
        sub.footer("Classes of two scenes may share a short name; scenarios name one as @NAMESPACE::CLASS.");
        return [] {
            std::vector<std::string> names;
            for (const ClassInfo* c : Registry::All()) names.push_back(c->qualifiedName);
            // Sorting by full name makes the output independent of the order in which the registry
            // holds the classes.
            std::sort(names.begin(), names.end());
            for (auto& n : names) std::cout << n << '\n';
            return 0;
        };
    }});

}  // namespace
}  // namespace retablo
