// retablo: the command line.
#include "app/Scenario.h"
#include "app/TemporaryFolder.h"
#include "platform/ar/CloudMaps.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "spatial_map/MapsCommand.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>

using namespace retablo;

int main(int argc, char** argv) {
    CLI::App app{
        "retablo: an augmented-reality app (a body-systems guide, a scene launcher, a sparse spatial map\n"
        "authoring tool and tracking demos) on a simulated platform, run frame by frame from scenario files.",
        "retablo"};
    app.require_subcommand(1);

    std::string file;
    double dt = 1.0 / 60.0;
    std::string data;
    std::string assets;
    std::string cloudDir;
    bool json = false;
    auto* run = app.add_subcommand("run",
        "Run a scenario file (\"-\" reads commands from standard input as they are typed); with no file, the\n"
        "built-in tour. Exit status: 0 when every expect held, 1 at the first that failed, 2 for a malformed\n"
        "scenario or a bad argument.");
    run->add_option("file", file, "Scenario file, or - for standard input");
    run->add_option("--dt", dt, "Frame duration in seconds (default 1/60)")
        ->check(CLI::Validator(
            [](std::string& text) {
                double d;
                if (!ParseNumber(text, d) || d <= 0) return "\"" + text + "\" is not a number of seconds above 0";
                return CheckDt(text, d);
            },
            "SECONDS"));
    run->add_option("--data", data, "Persistent data folder (default: the user's data folder for the app)");
    run->add_option("--cloud", cloudDir, "Folder of the simulated cloud map service (default: cloud in the data folder)");
    run->add_option("--assets", assets, "Read-only streaming-assets folder (default: the assets shipped with the app)")
        ->check(CLI::ExistingDirectory);
    run->add_flag("--json", json, "Write the timeline as JSON lines");

    auto* scenes = app.add_subcommand("scenes", "List the scenes of the build, one a line, in build order.");

    // One subcommand runs at a time, so run and maps share their --data and --json.
    auto* maps = app.add_subcommand("maps",
        "List the map descriptions stored in the data folder, one a line in the store's order:\n"
        "ID<TAB>NAME<TAB>N props, or with --json each description's JSON text. Files that cannot be\n"
        "read are reported on standard error as PATH: why; exit status 1 when there were any, 2 when\n"
        "the listing could not be written.");
    maps->add_option("--data", data, "Persistent data folder (default: the user's data folder for the app)");
    maps->add_flag("--json", json, "Write each description's JSON text");

    auto* cloud = app.add_subcommand("cloud",
        "List the maps hosted on the simulated cloud service, one a line:\n"
        "ID<TAB>NAME<TAB>N points<TAB>preview (or no preview), or with --json one JSON object a line.\n"
        "Entries that cannot be read are reported on standard error as PATH: why; exit status 1 when\n"
        "there were any.");
    cloud->add_option("--cloud", cloudDir, "Folder of the cloud service (default: cloud in the data folder)");
    cloud->add_option("--data", data, "Persistent data folder (default: the user's data folder for the app)");
    cloud->add_flag("--json", json, "Write one JSON object a line");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "retablo: " << e.what() << "\nRun retablo --help for the commands.\n";
        return 2;
    }

    if (scenes->parsed()) {
        for (auto& name : SceneManager::BuildList()) std::cout << name << '\n';
        return 0;
    }

    if (maps->parsed())
        return SpatialMap_SparseSpatialMap::RunMapsCommand(
            data.empty() ? Application::DefaultPersistentDataPath() : data, json, std::cout, std::cerr);

    std::string dataDir = data.empty() ? Application::DefaultPersistentDataPath() : data;
    if (cloud->parsed()) return RunCloudCommand(cloudDir.empty() ? dataDir + "/cloud" : cloudDir, json, std::cout, std::cerr);

    if (run->parsed()) {
        std::string capWhy;
        RunOptions options{dt, json, MaxScenarioBytes(capWhy)};
        if (!capWhy.empty()) std::cerr << capWhy << '\n';
        auto go = [&](auto&& body) {
            int status;
            {
                // The runner resets the platform; the data and cloud folders are the command line's to set.
                ScenarioRunner runner(options, std::cout, std::cerr);
                Application::SetPersistentDataPath(dataDir);
                CloudMapService::SetFolder(cloudDir);
                if (!assets.empty()) Application::SetStreamingAssetsPath(assets);
                status = body(runner);
            }
            // A timeline that could not be written is a failed run, whatever the checks said.
            if (!std::cout.flush()) {
                std::cerr << "retablo run: cannot write the timeline to standard output\n";
                return 2;
            }
            return status;
        };
        if (file.empty()) {
            // The tour saves maps and opens the first one listed: it never runs over the user's
            // own, but over folders of its own (the cloud's inside the data folder), unless told.
            std::optional<TemporaryFolder> fresh;
            if (data.empty()) {
                std::string why;
                fresh = TemporaryFolder::Make("tour", why);
                if (!fresh) {
                    std::cerr << "retablo run: " << why << '\n';
                    return 2;
                }
                dataDir = fresh->path();
            }
            return go([](ScenarioRunner& r) { return r.RunText(kTourScenario, "tour.scenario"); });
        }
        if (file == "-")
            return go([](ScenarioRunner& r) {
                int status = r.RunInteractive(std::cin, "-");
                if (std::ferror(stdin)) {
                    std::cerr << "-: cannot read the scenario from standard input\n";
                    return 2;
                }
                return status;
            });
        std::string text, why;
        if (!ReadScenarioFile(file, options.maxBytes, text, why)) {
            std::cerr << file << ": " << why << '\n';
            return 2;
        }
        return go([&](ScenarioRunner& r) { return r.RunText(text, file); });
    }
    return 0;
}
