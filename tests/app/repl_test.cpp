// The REPL as a person at a terminal meets it, through a pseudo-terminal.
#include "tests/app/CommandLine.h"

#include <gmock/gmock.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::ProgramTest;

class Repl : public ProgramTest {
protected:
    struct Session {
        int status = -1;
        std::string screen;  // what the terminal showed
    };
    // `retablo run - ARGS` on a terminal of its own, typed into; ends when the program does,
    // or is killed once it has shown killAtPrompt prompts, when that is not 0. Modules are
    // looked for in moduleDir first, when it is given.
    Session Type(const std::vector<std::string>& keys, const std::vector<std::string>& args,
                 size_t killAtPrompt = 0, const std::string& moduleDir = "") {
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::setenv("HOME", (dir + "/home").c_str(), 1);
            ::unsetenv("XDG_STATE_HOME");
            ::setenv("TERM", "xterm", 1);
            if (!moduleDir.empty()) ::setenv("RETABLO_MODULE_DIR", moduleDir.c_str(), 1);
            if (::chdir(dir.c_str()) != 0) ::_exit(100);
            std::vector<const char*> argv = {RETABLO_BINARY, "run", "-", "--data", "data"};
            for (auto& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            ::execv(RETABLO_BINARY, const_cast<char* const*>(argv.data()));
            ::_exit(101);
        }
        Session s;
        // A safety net only: a loaded machine (a sanitizer build on two cores) can take
        // seconds to open a scene.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        size_t next = 0;
        size_t linesSent = 0;  // keys that ended a line (Enter or Ctrl-D)
        for (;;) {
            pollfd p{master, POLLIN, 0};
            const int ready = ::poll(&p, 1, 100);
            if (ready > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                s.screen.append(buffer, static_cast<size_t>(n));
                if (killAtPrompt && Prompts(s.screen) >= killAtPrompt) {
                    ::kill(pid, SIGKILL);
                    break;
                }
            } else if (next < keys.size() && Prompts(s.screen) > linesSent) {
                // Each key once the program waits for one: quiet, with the prompt of the
                // line being typed shown. A pause in the output alone is not enough: under
                // load a line's work can pause longer than the poll.
                ::write(master, keys[next].data(), keys[next].size());
                if (keys[next].find_first_of("\r\x04") != std::string::npos) ++linesSent;
                ++next;
            }
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                break;
            }
        }
        ::close(master);
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        s.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        return s;
    }
    static size_t Count(const std::string& screen, const std::string& part) {
        size_t n = 0;
        for (size_t at = screen.find(part); at != std::string::npos; at = screen.find(part, at + 1)) ++n;
        return n;
    }
    static size_t Prompts(const std::string& screen) { return Count(screen, "retablo> "); }
};

TEST_F(Repl, AFailedExpectIsReportedAndTheSessionGoesOn) {
    auto s = Type({"scene BodyGuide\r", "expect log nothing like this\r", "fly\r", "fra\t2\r", "quit\r"},
                  {"--record", "first.scenario"});
    EXPECT_EQ(s.status, 2) << s.screen;  // a bad line outweighs the failed expect
    EXPECT_THAT(s.screen, HasSubstr("type scenario commands; help lists them, quit or Ctrl-D ends."));
    EXPECT_THAT(s.screen, HasSubstr("retablo> "));
    EXPECT_THAT(s.screen, HasSubstr("-:2: expected log \"nothing like this\", got no such line"));
    EXPECT_THAT(s.screen, HasSubstr("-:3: unknown command \"fly\""));
    // Tab completed the command (and the space after it); the lines that ran replay the session.
    EXPECT_EQ(Read(dir + "/first.scenario"), "scene BodyGuide\nexpect log nothing like this\nframes 2\n");

    // The history is kept between sessions: the arrow brings back the last line; Ctrl-D ends.
    s = Type({"\x1b[A", "\r", "\x04"}, {"--record", "second.scenario"});
    EXPECT_EQ(s.status, 0) << s.screen;
    EXPECT_EQ(Read(dir + "/second.scenario"), "frames 2\n");
}

// A session that is killed keeps the lines it ran, recorded as they were accepted, and
// the recording replays; a bad line is left out of it.
TEST_F(Repl, AKilledSessionKeepsItsRecording) {
    Write("killed.scenario", "an older recording\n");
    auto s = Type({"scene BodyGuide\r", "frames 3\r", "fly\r", "frames 1\r", "quit\r"}, {"--record", "killed.scenario"},
                  5);
    EXPECT_EQ(s.status, -1) << s.screen;  // killed before quit
    EXPECT_EQ(Read(dir + "/killed.scenario"), "scene BodyGuide\nframes 3\nframes 1\n");
    auto replay = Run("run killed.scenario --data data");
    EXPECT_EQ(replay.status, 0) << replay.err;
}

// Without the line editor's module the REPL says so once and reads plain lines: no
// completion, no history, and every line still runs and is recorded.
TEST_F(Repl, WithoutItsLineEditorReadsPlainLines) {
    Write("modules/libretablo_lineedit.so", "x");
    auto s = Type({"scene BodyGuide\r", "frames 2\r", "quit\r"}, {"--record", "plain.scenario"}, 0, dir + "/modules");
    EXPECT_EQ(s.status, 0) << s.screen;
    EXPECT_EQ(Count(s.screen, "cannot load the module libretablo_lineedit.so"), 1u) << s.screen;
    EXPECT_THAT(s.screen, HasSubstr("lines are read without editing, history or completion"));
    EXPECT_EQ(Read(dir + "/plain.scenario"), "scene BodyGuide\nframes 2\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/home/.local/state/retablo/history"));
}

}  // namespace
}  // namespace retablo
