// `retablo test` as a whole program, run by hand: sixteen scenario files of equal length at
// -j 1 and at -j 8 (the gain on a machine of 8 cores or more should be 4 times or better),
// and the project's own scenario files, whose longest file bounds the gain.
//
//   test_runner --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Each iteration runs the real program as a user does and times it from start to exit; a
// run that does not pass every file is an error, so a fast wrong run cannot count. The
// folder is RETABLO_BENCH_DIR, or one under the system's temporary folder.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kFiles = 16;

// Sixteen copies of the map tool's creation scenario: a scan, an upload with its preview
// picture and the saved description, about a fifth of a second of one core each, so the
// program's own start-up and its writes count as they do in a real suite.
const fs::path& EqualFiles() {
    static const fs::path folder = [] {
        const char* dir = std::getenv("RETABLO_BENCH_DIR");
        fs::path f = fs::path(dir && *dir ? dir : fs::temp_directory_path().string()) / "retablo-test-runner";
        fs::remove_all(f);
        fs::create_directories(f);
        const fs::path one = fs::path(RETABLO_SCENARIOS) / "map_tool_create.scenario";
        for (int i = 0; i < kFiles; ++i)
            fs::copy_file(one, f / ("file" + std::to_string(i / 10) + std::to_string(i % 10) + ".scenario"));
        return f;
    }();
    return folder;
}

// The program's exit status; its output goes to /dev/null.
int RunTest(const std::string& path, int jobs) {
    std::vector<std::string> words = {RETABLO_BINARY, "test", path, "-j", std::to_string(jobs)};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, RETABLO_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

void Suite(benchmark::State& state, const std::string& path) {
    const int jobs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto begun = std::chrono::steady_clock::now();
        const int status = RunTest(path, jobs);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
        if (status != 0) {
            state.SkipWithError(("retablo test exited with " + std::to_string(status)).c_str());
            return;
        }
    }
}

void BM_SixteenEqualFiles(benchmark::State& state) { Suite(state, EqualFiles().string()); }
BENCHMARK(BM_SixteenEqualFiles)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProjectScenarios(benchmark::State& state) { Suite(state, RETABLO_SCENARIOS); }
BENCHMARK(BM_ProjectScenarios)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
