// `retablo run`: one scenario file, standard input, or the built-in tour.
#include "app/Repl.h"
#include "app/Scenario.h"
#include "app/Subcommand.h"
#include "app/TemporaryFolder.h"

#include "platform/ar/CloudMaps.h"
#include "platform/engine/Application.h"
#include "platform/engine/Module.h"
#include "platform/physics/PhysicsBackend.h"
#include "platform/render/ModelReader.h"
#include "platform/storage/Files.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

namespace retablo {
namespace {

// What `run` is told; options that other parts of the program add go here too.
struct RunArgs {
    std::string file;
    double dt = 1.0 / 60.0;
    std::string data, cloud, assets;
    bool json = false;
    bool keepGoing = false;
    PictureOptions pictures;
    std::optional<std::uint64_t> seed;
    std::string record;
    bool noSync = false;
};

void AddRunOptions(CLI::App& sub, RunArgs& a) {
    sub.add_option("file", a.file, "Scenario file, or - for standard input; none: the built-in tour");
    sub.add_option("--dt", a.dt, "Frame duration in seconds (default 1/60)")
        ->check(CLI::Validator(
            [](std::string& text) {
                double d;
                if (!ParseNumber(text, d) || d <= 0) return "\"" + text + "\" is not a number of seconds above 0";
                return CheckDt(text, d);
            },
            "SECONDS"));
    sub.add_option("--data", a.data,
                   "Persistent data folder (default: " + DefaultDataFolderText() +
                       "; for the tour, a fresh temporary one)");
    sub.add_option("--cloud", a.cloud, "Folder of the simulated cloud map service (default: cloud in the data folder)");
    sub.add_option("--assets", a.assets, "Read-only streaming-assets folder (default: the assets shipped with the app)")
        ->check(CLI::ExistingDirectory);
    sub.add_flag("--json", a.json, "Write the timeline as JSON lines");
    sub.add_flag("--keep-going", a.keepGoing, "Go on after a failed expect, reporting every one (status 1)");
    sub.add_option("--shots", a.pictures.shots,
                   "Folder for pictures of the screen: NAME-LINE.png at every failed expect, NAME-end.png at the end");
    sub.add_option("--video", a.pictures.video, "Write the run as an H.264 video (MP4) to this file");
    sub.add_option("--video-fps", a.pictures.videoFps, "Video frames a second of game time (default 30)")
        ->check(CLI::Range(kMinVideoFps, kMaxVideoFps));
    sub.add_option("--record", a.record, "With -: write the lines that ran to this file, a scenario that replays the session");
    sub.add_option("--seed", a.seed, "Make every random choice the app shows (map IDs) follow from this number");
    sub.add_flag("--no-sync", a.noSync,
                 "The data and cloud folders are thrown away after the run: write files without syncing them to "
                 "disk (retablo test's runs do)");
}

int Run(const RunArgs& a) {
    if (!a.record.empty() && a.file != "-") return UsageError("run", "--record writes what is typed: it goes with -");
    std::string capWhy;
    RunOptions options;
    options.dt = a.dt;
    options.json = a.json;
    options.keepGoing = a.keepGoing;
    options.pictures = a.pictures;
    options.seed = a.seed;
    options.maxBytes = MaxScenarioBytes(capWhy);
    if (!capWhy.empty()) std::cerr << capWhy << '\n';
    if (a.noSync) storage::SetSyncing(false);

    std::string dataDir = a.data.empty() ? Application::DefaultPersistentDataPath() : a.data;
    // The tour saves maps and opens the first one listed: it never runs over the user's own,
    // but over folders of its own (the cloud's inside the data folder), unless told.
    std::optional<TemporaryFolder> fresh;
    if (a.file.empty() && a.data.empty()) {
        std::string why;
        fresh = TemporaryFolder::Make("tour", why);
        if (!fresh) {
            std::cerr << "retablo run: " << why << '\n';
            return 2;
        }
        dataDir = fresh->path();
        // Removed when the run ends, the cloud's folder with it unless one is named: what the
        // tour writes there need not survive a crash.
        if (a.cloud.empty()) storage::SetSyncing(false);
    }

    auto go = [&](auto&& body) {
        int status;
        {
            // The runner resets the platform; the data and cloud folders are the command line's to set.
            ScenarioRunner runner(options, std::cout, std::cerr);
            Application::SetPersistentDataPath(dataDir);
            CloudMapService::SetFolder(a.cloud);
            if (!a.assets.empty()) Application::SetStreamingAssetsPath(a.assets);
            status = body(runner);
        }
        // A timeline that could not be written is a failed run, whatever the checks said.
        if (!std::cout.flush()) {
            std::cerr << "retablo run: cannot write the timeline to standard output\n";
            return 2;
        }
        return status;
    };
    if (a.file.empty()) {
        // The tour reads the guide's models as it opens it, and the map tool's props need
        // physics: their modules load on a worker while the launcher is built.
        ModulePrefetch prefetch({[] { LoadModelReader(); },
                                 [] {
                                     std::string why;
                                     physics_backend::LoadLibrary(why);
                                 }});
        return go([](ScenarioRunner& r) { return r.RunText(kTourScenario, "tour.scenario"); });
    }
    if (a.file == "-") {
        // The recording grows line by line as each is accepted, so a session that is killed
        // keeps what it ran and still replays.
        std::optional<storage::GrowingFile> record;
        bool recordLost = false;
        if (!a.record.empty()) {
            storage::Failure failure;
            record = storage::GrowingFile::Create(a.record, failure);
            if (!record) {
                std::cerr << a.record << ": cannot write the session: " << failure.text() << '\n';
                return 2;
            }
        }
        AcceptedLine accepted;
        if (record)
            accepted = [&](const std::string& line) {
                storage::Failure failure;
                if (recordLost || record->Append(line + "\n", failure)) return;
                recordLost = true;
                std::cerr << a.record << ": cannot write the session: " << failure.text() << '\n';
            };
        int status = go([&](ScenarioRunner& r) {
            if (::isatty(STDIN_FILENO)) return RunRepl(r, DefaultHistoryFile(), accepted);
            int status = r.RunInteractive(std::cin, "-", accepted);
            if (std::ferror(stdin)) {
                std::cerr << "-: cannot read the scenario from standard input\n";
                return 2;
            }
            return status;
        });
        return recordLost ? 2 : status;
    }

    std::string text, why;
    if (!ReadScenarioFile(a.file, options.maxBytes, text, why)) {
        std::cerr << a.file << ": " << why << '\n';
        return 2;
    }
    return go([&](ScenarioRunner& r) { return r.RunText(text, a.file); });
}

const bool kRun = RegisterSubcommand({"run", "Run a scenario file, standard input (-) or the built-in tour",
    [](CLI::App& sub) -> SubcommandMain {
        // The parser fills this after setup has returned, and the function returned below reads it
        // later still; the shared pointer keeps it alive for both.
        auto args = std::make_shared<RunArgs>();
        AddRunOptions(sub, *args);
        sub.footer(
            "\"-\" reads commands from standard input as they are typed. Exit status: 0 when every expect\n"
            "held, 1 at the first that failed (with --keep-going, after the last), 2 for a malformed scenario\n"
            "or a bad argument.");
        return [args] { return Run(*args); };
    }});

}  // namespace
}  // namespace retablo
