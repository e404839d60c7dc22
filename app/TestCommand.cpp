// `retablo test`: many scenario files, each run by `retablo run` in a process of its own
// over fresh data and cloud folders, several at a time.
#include "app/Subcommand.h"
#include "app/TemporaryFolder.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

// POSIX leaves this declaration to the program. Start passes it to posix_spawn, so each run gets
// this process's environment.
extern char** environ;

namespace retablo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file of this name in a folder makes the folder's scenarios share one data folder; its contents
// are not read.
constexpr std::string_view kSharedMarker = ".shared-data";
constexpr std::string_view kExtension = ".scenario";
// What is kept of one file's output, for its report.
constexpr size_t kMaxOutputBytes = 1 << 20;

// The options as CLI11 fills them in. An empty string means the option was not given; jobs gets
// its real default, the core count, at registration.
struct TestArgs {
    std::vector<std::string> paths;
    int jobs = 0;
    std::string filter, junit, shard, assets;
    bool keepGoing = false, verbose = false;
    std::optional<std::uint64_t> seed;
    double timeout = 60;
};

enum class Outcome { Passed, Failed, Error };

// One scenario's place in the report. Judge fills it after a run, or Finish when no run could be
// started; in the second case seconds stays 0 and the output empty.
struct FileResult {
    std::string path;
    Outcome outcome = Outcome::Passed;
    std::vector<std::string> failures;  // "FILE:LINE: message" of each failed expect
    std::string error;                  // why the file is in error
    std::string out, err;               // what its run wrote
    double seconds = 0;
    // Print stops at the first result without this, so a path that ends a file and forgets to set
    // it would hold back the lines of the files after it.
    bool done = false;
};

// Files that run one after another over one data folder: one file, or a shared folder's.
struct Unit {
    std::vector<size_t> files;  // indices into the results, in name order
    size_t next = 0;            // the file to run next
    // Made when the unit first starts and reset after its last run has been read; the outputs are
    // in it, so it must outlive the reading.
    std::optional<TemporaryFolder> folder;
    pid_t pid = -1;
    Clock::time_point started;
    bool timedOut = false;
};

// A run that ended, kept for its report until the runs that take its place have started.
struct Ending {
    Unit* unit;
    size_t index;  // into the unit's files
    int waitStatus;
    // Copied, like the index and the time, because starting the unit's next file overwrites these
    // fields in the Unit before this ending is handled.
    bool timedOut;
    double seconds;
};

// volatile sig_atomic_t is a type that a signal handler may portably write. The handler does no
// more than set it; the loop in Run does the cleaning up.
volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }

// No more than its size, so a short output costs no more than its bytes.
std::string ReadBounded(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at the end, so tellg gives the size. A file that cannot be opened counts as size 0
    // and yields an empty text.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    const auto kept = static_cast<size_t>(std::clamp<std::streamoff>(size, 0, kMaxOutputBytes));
    in.seekg(0);
    std::string text(kept, '\0');
    in.read(text.data(), static_cast<std::streamsize>(kept));
    // Cut to what was really read, in case the file gave less than its size promised. An output of
    // 3 MiB ends up as its first 1 MiB plus the note below.
    text.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (size > static_cast<std::streamoff>(kMaxOutputBytes)) text += "\n[... the rest is left out]\n";
    return text;
}

// The runs use the very binary that is running now, whatever PATH would find.
std::string Self() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? "retablo" : self.string();
}

// The scenario files the paths name, sorted by path; or why not (status 2).
bool Find(const std::vector<std::string>& paths, std::vector<std::string>& files, std::string& why) {
    // A set both sorts the paths and drops repeats, so a file named directly and found again under
    // a folder with the same spelling runs once.
    std::set<std::string> found;
    for (const std::string& p : paths) {
        std::error_code error;
        const fs::file_status st = fs::status(p, error);
        if (error || !fs::exists(st)) {
            why = p + ": no such file or folder";
            return false;
        }
        if (!fs::is_directory(st)) {
            // A path that is not a folder is taken as given, whatever its extension; kExtension
            // matters only in a folder search.
            found.insert(p);
            continue;
        }
        size_t here = 0;
        fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, error), end;
        for (; !error && it != end; it.increment(error)) {
            const fs::path& f = it->path();
            if (f.extension() == kExtension && it->is_regular_file(error)) {
                found.insert(f.string());
                // Counts finds, not insertions: a folder whose files were all found through an
                // earlier path is still not refused as empty.
                ++here;
            }
        }
        if (error) {
            why = p + ": cannot list the folder: " + error.message();
            return false;
        }
        if (!here) {
            why = p + ": no scenario files (*.scenario) in the folder";
            return false;
        }
    }
    files.assign(found.begin(), found.end());
    return true;
}

// The error_code overload does not throw; a marker that cannot be looked up counts as absent.
bool Shared(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder / kSharedMarker, error);
}

// "2/5" gives k = 2 and n = 5. The first number must end exactly at the slash and the second at
// the end of the text, so "2x/5" and "2/5x" are refused.
bool ReadShard(const std::string& text, long& k, long& n) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    char* end = nullptr;
    k = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + slash) return false;
    n = std::strtol(text.c_str() + slash + 1, &end, 10);
    // The size test refuses "2/", where strtol reads nothing and still stops at the end. Numbers
    // too large for a long are clamped by strtol and then fail the limits here.
    return *end == '\0' && slash + 1 < text.size() && n >= 1 && k >= 1 && k <= n && n <= 1'000'000;
}

// The JUnit report: claimed before any file runs, so an unwritable one costs nothing, and
// written aside, synced and renamed into place at the end.
class Report {
public:
    // Creates the temporary file beside the target, because rename replaces a file in one step
    // only within one file system. For out/report.xml it is out/.report.xml.XXXXXX.tmp, with the
    // X's filled in.
    bool Claim(const std::string& path, std::string& why) {
        path_ = path;
        std::error_code error;
        if (fs::is_directory(path, error)) {
            why = path + ": cannot write the JUnit report: it is a folder";
            return false;
        }
        const fs::path target(path);
        temp_ = (target.parent_path().empty() ? fs::path(".") : target.parent_path()) /
                ("." + target.filename().string() + ".XXXXXX.tmp");
        // mkstemps writes the chosen name into its argument, so it needs a buffer of its own. The
        // 4 is the length of ".tmp", the part after the X's that it must leave alone.
        std::string name = temp_.string();
        fd_ = ::mkstemps(name.data(), 4);
        if (fd_ < 0) {
            why = path + ": cannot write the JUnit report: " + std::strerror(errno);
            return false;
        }
        temp_ = name;
        return true;
    }
    bool Write(const std::string& text, std::string& why) {
        size_t at = 0;
        // write may take only part of the text or be interrupted by a signal; the loop goes on
        // from `at` until everything is written.
        while (at < text.size()) {
            ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail(why);
            at += static_cast<size_t>(n);
        }
        // Synced before the rename, so the final name does not come to stand for data that has not
        // reached the disk.
        if (::fsync(fd_) != 0) return Fail(why);
        ::close(fd_);
        fd_ = -1;
        if (::rename(temp_.c_str(), path_.c_str()) != 0) return Fail(why);
        // An empty temp_ tells the destructor that nothing is left to remove.
        temp_.clear();
        return true;
    }
    // Covers the ways out that skip a finished Write, such as an interrupt: the temporary file
    // goes and an earlier report at the target stays as it was.
    ~Report() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

private:
    // Reads errno, so it must be called before anything else can change it.
    bool Fail(std::string& why) {
        why = path_ + ": cannot write the JUnit report: " + std::strerror(errno);
        return false;
    }
    std::string path_;
    fs::path temp_;
    int fd_ = -1;
};

// Text safe inside XML 1.0: escaped, and control characters it cannot hold as \u00XX.
std::string Xml(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': case '\t': out += static_cast<char>(c); break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{:04X}", c);
                else out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Seconds(double s) { return fmt::format("{:.3f}", s); }

// Builds the whole report in memory from judged results. There is one suite, so the totals stand
// twice, on the outer and the inner element.
std::string JUnit(const std::vector<FileResult>& results, double total) {
    size_t failures = 0, errors = 0;
    for (auto& r : results) {
        failures += r.outcome == Outcome::Failed;
        errors += r.outcome == Outcome::Error;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += fmt::format("<testsuites name=\"retablo\" tests=\"{}\" failures=\"{}\" errors=\"{}\" time=\"{}\">\n",
                     results.size(), failures, errors, Seconds(total));
    x += fmt::format("  <testsuite name=\"retablo\" tests=\"{}\" failures=\"{}\" errors=\"{}\" skipped=\"0\" time=\"{}\">\n",
                     results.size(), failures, errors, Seconds(total));
    for (auto& r : results) {
        const fs::path p(r.path);
        std::string cls = p.parent_path().string();
        // The folder becomes a dotted class name: tests/ui/a.scenario gets the classname tests.ui.
        std::replace(cls.begin(), cls.end(), '/', '.');
        x += fmt::format("    <testcase name=\"{}\" classname=\"{}\" time=\"{}\"", Xml(r.path),
                         Xml(cls.empty() ? "." : cls), Seconds(r.seconds));
        if (r.outcome == Outcome::Passed) {
            x += "/>\n";
            // A passed file is one closed element, without its output.
            continue;
        }
        x += ">\n";
        if (r.outcome == Outcome::Failed)
            for (auto& f : r.failures)
                x += fmt::format("      <failure message=\"{}\" type=\"expect\">{}</failure>\n", Xml(f), Xml(f));
        else
            x += fmt::format("      <error message=\"{}\" type=\"error\">{}</error>\n", Xml(r.error), Xml(r.error));
        x += "      <system-out>" + Xml(r.out) + "</system-out>\n";
        x += "      <system-err>" + Xml(r.err) + "</system-err>\n";
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

// What a run's exit says, and its standard error, make of the file.
void Judge(FileResult& r, int waitStatus, bool timedOut, double timeout) {
    const std::string prefix = r.path + ":";
    std::vector<std::string> located;  // "FILE:LINE: why" lines
    size_t at = 0;
    while (at < r.err.size()) {
        size_t nl = r.err.find('\n', at);
        std::string line = r.err.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        // A digit must follow "FILE:", so "a.scenario:12: why" counts and "a.scenario: why" does
        // not.
        if (line.starts_with(prefix) && line.size() > prefix.size() && std::isdigit(static_cast<unsigned char>(line[prefix.size()])))
            located.push_back(line);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    auto firstLine = [&] {
        std::string s = r.err.substr(0, r.err.find('\n'));
        return s.empty() ? std::string("no reason given") : s;
    };
    // Asked first, because a run stopped for its time dies of SIGKILL and would otherwise be
    // reported as a crash.
    if (timedOut) {
        r.outcome = Outcome::Error;
        r.error = fmt::format("{}: timed out after {} s", r.path, timeout);
    } else if (WIFSIGNALED(waitStatus)) {
        r.outcome = Outcome::Error;
        r.error = fmt::format("{}: crashed with signal {} ({})", r.path, WTERMSIG(waitStatus), strsignal(WTERMSIG(waitStatus)));
    } else if (WEXITSTATUS(waitStatus) == 0) {
        r.outcome = Outcome::Passed;
    } else if (WEXITSTATUS(waitStatus) == 1) {
        r.outcome = Outcome::Failed;
        r.failures = located;
        if (r.failures.empty()) r.failures.push_back(firstLine());
    } else {
        r.outcome = Outcome::Error;
        r.error = located.empty() ? firstLine() : located.front();
        if (!located.empty() && !r.error.starts_with(prefix)) r.error = prefix + " " + r.error;
    }
}

// Runs the files and reports them. The constructor groups files into units, Shard drops the units
// of other shares, and Run starts units, collects endings and prints. Units refer to results by
// index, so the two lists have to change together. The TestArgs are held by reference and must
// outlive the suite.
class Suite {
public:
    Suite(const TestArgs& a, std::vector<std::string> files) : args_(a), self_(Self()) {
        // Colour needs a terminal on standard output and NO_COLOR unset or empty.
        color_ = ::isatty(STDOUT_FILENO) && !(std::getenv("NO_COLOR") && *std::getenv("NO_COLOR"));
        for (auto& f : files) results_.emplace_back().path = f;
        // A shared folder's files make one unit, at the place of its first file.
        std::map<fs::path, size_t> sharedUnit;
        // With a/1, b/1, b/2 and c/1, and only b shared, the units are {0}, {1, 2} and {3}.
        for (size_t i = 0; i < files.size(); ++i) {
            const fs::path folder = fs::path(files[i]).parent_path();
            // A bare file name has an empty parent path; its marker is looked for in the current
            // folder.
            if (Shared(folder.empty() ? fs::path(".") : folder)) {
                // units_.size() is the index the new unit is about to get, so the unit must be
                // appended right when the key was added.
                auto [it, added] = sharedUnit.try_emplace(folder, units_.size());
                if (added) units_.emplace_back();
                units_[it->second].files.push_back(i);
            } else {
                units_.emplace_back().files.push_back(i);
            }
        }
        // The order matters in a shared folder, as a file sees the data that those before it left
        // behind.
        for (auto& u : units_)
            std::sort(u.files.begin(), u.files.end(), [&](size_t x, size_t y) {
                return fs::path(files[x]).filename() < fs::path(files[y]).filename();
            });
    }

    // Keeps the units of one shard, K of N.
    void Shard(long k, long n) {
        // Takes every n-th unit: of five units, 1/2 keeps the units at 0, 2 and 4, and 2/2 those
        // at 1 and 3. A unit is not split, since its files need one data folder. Results are
        // renumbered from 0 in unit order, which also happens for the default 1/1.
        std::vector<Unit> kept;
        std::vector<FileResult> results;
        for (size_t i = 0; i < units_.size(); ++i)
            if (static_cast<long>(i % static_cast<size_t>(n)) == k - 1) {
                Unit u;
                for (size_t f : units_[i].files) {
                    u.files.push_back(results.size());
                    results.push_back(std::move(results_[f]));
                }
                kept.push_back(std::move(u));
            }
        units_ = std::move(kept);
        results_ = std::move(results);
    }

    int Run(double& seconds) {
        const Clock::time_point begun = Clock::now();
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        size_t nextUnit = 0;
        // Points into units_, so that vector must not grow or shrink while Run is going.
        std::map<pid_t, Unit*> byPid;
        std::vector<Ending> endings;
        int status = 0;
        const auto jobs = static_cast<size_t>(args_.jobs);
        auto startUnits = [&] {
            // The limit counts running processes. A unit that moves on to its next file keeps its
            // slot, so a new unit starts only when one has run out of files.
            while (byPid.size() < jobs && nextUnit < units_.size()) {
                Unit& u = units_[nextUnit++];
                std::string why;
                u.folder = TemporaryFolder::Make("test", why);
                if (!u.folder) {
                    // Without a folder none of the unit's files can run, so each is marked with
                    // the same reason.
                    for (size_t f : u.files) Finish(results_[f], Outcome::Error, why);
                    continue;
                }
                if (Start(u)) byPid[u.pid] = &u;
            }
        };
        // The loop is the one thing every run waits on: a run that ends is replaced at once,
        // and reading its output, judging it and removing its folder wait until the runs
        // that take its place have started.
        while ((nextUnit < units_.size() || !byPid.empty()) && !gInterrupted) {
            startUnits();
            int ws = 0;
            // WNOHANG makes waitpid return 0 while the remaining children still run and -1 when
            // there are none; either ends this loop.
            for (pid_t pid; (pid = ::waitpid(-1, &ws, WNOHANG)) > 0;) {
                auto it = byPid.find(pid);
                if (it == byPid.end()) continue;
                Unit& u = *it->second;
                byPid.erase(it);
                endings.push_back({&u, u.next, ws, u.timedOut,
                                   std::chrono::duration<double>(Clock::now() - u.started).count()});
                // The next file starts before the output of the last one is read. That works
                // because their output files are numbered apart.
                if (++u.next < u.files.size() && Start(u)) byPid[u.pid] = &u;
            }
            if (!endings.empty()) {
                startUnits();
                for (const Ending& e : endings) Ended(e);
                endings.clear();
                Print();
                // Skips the sleep, since more runs may have ended while these were being judged.
                continue;
            }
            const auto now = Clock::now();
            for (auto& [p, u] : byPid)
                if (!u->timedOut && std::chrono::duration<double>(now - u->started).count() > args_.timeout) {
                    // Marked so the signal is sent once. The run stays in byPid until waitpid
                    // reports its end, and Judge then sees the mark.
                    u->timedOut = true;
                    ::kill(p, SIGKILL);
                }
            // Bounds the delay in noticing an ending, a timeout or an interrupt without keeping a
            // core busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (gInterrupted) {
            for (auto& [p, u] : byPid) {
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
            // Only after the waits above, so that no killed run can still be writing into a folder
            // being removed.
            for (auto& u : units_) u.folder.reset();
            std::cerr << "retablo test: interrupted\n";
            return 130;
        }
        // Files that never got a process finish without an ending, so their lines may still be
        // waiting here.
        Print();
        seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        size_t passed = 0, failed = 0, errors = 0;
        for (auto& r : results_) {
            passed += r.outcome == Outcome::Passed;
            failed += r.outcome == Outcome::Failed;
            errors += r.outcome == Outcome::Error;
        }
        if (!args_.junit.empty()) {
            std::string why;
            if (!report_.Write(JUnit(results_, seconds), why)) {
                std::cerr << why << '\n';
                // A report that cannot be written raises the status to 2 even when every file
                // passed; the summary is still printed.
                status = 2;
            }
        }
        std::cout << fmt::format("{} passed, {} failed, {} errors ({:.2f} s)\n", passed, failed, errors, seconds);
        std::cout.flush();
        // The stream keeps its failed state, so output lost at some earlier point, to a full disk
        // for instance, is noticed here too.
        if (!std::cout) status = 2;
        if (errors) return 2;
        // One failed file gives 1, but 2 when the report or the output could not be written
        // either.
        if (failed) return std::max(status, 1);
        return status;
    }

    Report& report() { return report_; }
    bool empty() const { return results_.empty(); }

private:
    // Starts the file at u.next, and true means that u.pid is now a running process the caller
    // must record. A file that cannot be started is finished as an error and the unit's next one
    // tried; false means none was left.
    bool Start(Unit& u) {
        FileResult& r = results_[u.files[u.next]];
        const std::string base = u.folder->path();
        // Data and cloud folders are shared by the unit's files, while the outputs carry the
        // file's index.
        const std::string out = fmt::format("{}/out.{}", base, u.next), err = fmt::format("{}/err.{}", base, u.next);
        // The folders go when the unit ends: syncing their files would only queue every run at the disk.
        std::vector<std::string> words = {self_, "run", r.path, "--data", base + "/data", "--cloud", base + "/cloud",
                                          "--no-sync"};
        if (args_.keepGoing) words.push_back("--keep-going");
        if (args_.seed) {
            words.push_back("--seed");
            words.push_back(std::to_string(*args_.seed));
        }
        if (!args_.assets.empty()) {
            words.push_back("--assets");
            words.push_back(args_.assets);
        }
        // These pointers lead into the strings of `words`, which must not change from here until
        // the spawn.
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        // Standard input is /dev/null so that a run cannot wait on the terminal. The output goes
        // to files rather than pipes, so no run blocks on a full pipe while the loop is busy
        // elsewhere.
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int failed = ::posix_spawn(&u.pid, self_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        u.started = Clock::now();
        u.timedOut = false;
        // posix_spawn returns the error number itself and need not set errno, so strerror takes
        // the returned value.
        if (failed) {
            Finish(r, Outcome::Error, r.path + ": cannot start its run: " + std::strerror(failed));
            ++u.next;
            return u.next < u.files.size() && Start(u);
        }
        return true;
    }

    // Works from the Ending's index, as u.next has already moved on. Both outputs are read before
    // Judge, which takes its reasons from r.err.
    void Ended(const Ending& e) {
        Unit& u = *e.unit;
        FileResult& r = results_[u.files[e.index]];
        const std::string base = u.folder->path();
        r.out = ReadBounded(fmt::format("{}/out.{}", base, e.index));
        r.err = ReadBounded(fmt::format("{}/err.{}", base, e.index));
        r.seconds = e.seconds;
        Judge(r, e.waitStatus, e.timedOut, args_.timeout);
        r.done = true;
        // The unit's last file: the outputs are in memory by now, so the folder can go.
        if (e.index + 1 == u.files.size()) u.folder.reset();
    }

    void Finish(FileResult& r, Outcome o, const std::string& why) {
        r.outcome = o;
        r.error = why;
        r.done = true;
    }

    // Reports files in their sorted order, each as soon as it and those before it are done.
    void Print() {
        // With files 0 and 2 done and 1 still running, only 0 is printed; 2 follows once 1 is
        // done. printed_ remembers the place between calls.
        while (printed_ < results_.size() && results_[printed_].done) {
            const FileResult& r = results_[printed_++];
            const char* word = r.outcome == Outcome::Passed ? "ok   " : r.outcome == Outcome::Failed ? "FAIL " : "ERROR";
            const char* colour = r.outcome == Outcome::Passed ? "\x1b[32m" : r.outcome == Outcome::Failed ? "\x1b[31m" : "\x1b[1;31m";
            std::cout << (color_ ? colour : "") << word << (color_ ? "\x1b[0m" : "") << ' ' << r.path << " ("
                      << fmt::format("{:.2f}", r.seconds) << " s)\n";
            if (r.outcome != Outcome::Passed || args_.verbose) {
                Indented(r.out);
                // A timeout or crash message is made by Judge and is not in the run's own output,
                // so it is added here. A reason taken from standard error is already there and is
                // not shown twice.
                if (r.outcome == Outcome::Error && !r.error.empty() && r.err.find(r.error) == std::string::npos)
                    Indented(r.error + "\n");
                Indented(r.err);
            }
        }
        std::cout.flush();
    }

    // A newline at the very end does not produce an extra blank line.
    void Indented(const std::string& text) {
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            std::cout << "    " << text.substr(at, nl == std::string::npos ? std::string::npos : nl - at) << '\n';
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }

    const TestArgs& args_;
    std::string self_;
    bool color_ = false;
    std::vector<FileResult> results_;
    std::vector<Unit> units_;
    size_t printed_ = 0;
    Report report_;
};

int Test(const TestArgs& a) {
    std::vector<std::string> files;
    std::string why;
    if (!Find(a.paths.empty() ? std::vector<std::string>{"."} : a.paths, files, why)) {
        std::cerr << "retablo test: " << why << '\n';
        return 2;
    }
    if (!a.filter.empty()) {
        // With no flags, * in fnmatch also matches slashes, so *login* finds ./ui/login.scenario.
        std::erase_if(files, [&](const std::string& f) { return ::fnmatch(a.filter.c_str(), f.c_str(), 0) != 0; });
        if (files.empty()) {
            std::cerr << "retablo test: no scenario file matches --filter " << a.filter << '\n';
            return 2;
        }
    }
    long k = 1, n = 1;
    if (!a.shard.empty() && !ReadShard(a.shard, k, n))
        return UsageError("test", "--shard " + a.shard + ": not K/N with K from 1 to N");
    Suite suite(a, files);
    // Comes after the filter, so the shares are cut from the files that matched.
    suite.Shard(k, n);
    // Claimed once the other arguments have proved good and before the first run, so a bad report
    // path ends the command early.
    if (!a.junit.empty() && !suite.report().Claim(a.junit, why)) {
        std::cerr << "retablo test: " << why << '\n';
        return 2;
    }
    double seconds = 0;
    return suite.Run(seconds);
}

const bool kTest = RegisterSubcommand({"test", "Run many scenario files, several at a time, and sum them up",
    [](CLI::App& sub) -> SubcommandMain {
        // CLI11 keeps references to these fields and writes them while parsing, after this
        // function has returned. The returned lambda shares ownership and so keeps them alive.
        auto a = std::make_shared<TestArgs>();
        // hardware_concurrency may return 0 when the count is unknown. It is set before the
        // options are added because the help text below quotes it.
        a->jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        sub.add_option("paths", a->paths, "Scenario files, or folders searched for *.scenario (default: .)");
        sub.add_option("-j,--jobs", a->jobs, "Files run at a time (default: the cores, " + std::to_string(a->jobs) + ")")
            ->check(CLI::Range(1, 1024));
        sub.add_option("--filter", a->filter, "Only the files whose path, as found, matches this shell pattern");
        sub.add_option("--junit", a->junit, "Write a JUnit XML report to this file");
        sub.add_flag("--keep-going", a->keepGoing, "Report every failed expect of a file, not only the first");
        sub.add_option("--timeout", a->timeout, "Seconds a file may run before it is stopped as an error (default 60)")
            ->check(CLI::Range(0.001, 1e6));
        sub.add_option("--shard", a->shard, "K/N: only the K-th of N equal shares of the sorted files (K from 1)");
        sub.add_option("--assets", a->assets, "Read-only streaming-assets folder for every run")->check(CLI::ExistingDirectory);
        sub.add_option("--seed", a->seed, "Every file's random choices follow from this number (retablo run --seed)");
        sub.add_flag("-v,--verbose", a->verbose, "Show every file's timeline, not only a failed one's");
        sub.footer(
            "Each file runs as retablo run does, in a process of its own, over fresh data and cloud folders;\n"
            "a folder holding a file named .shared-data runs its files in name order over one of their own\n"
            "(they count as one share for --shard). A file's timeline is shown when it fails. The last line\n"
            "is N passed, N failed, N errors (T s). Exit status: 0 when all passed, 2 when any file was in\n"
            "error (malformed, timed out, crashed), else 1 when any failed.");
        return [a] { return Test(*a); };
    }});

}  // namespace
}  // namespace retablo
