// `retablo serve` as pages use it: several pages talk over their sockets and the page's
// files are fetched while the program runs its frames, so the server's thread and the
// program's meet on every message, picture and request. Under the thread sanitizer the
// program is built with it too: a race in either reports, and fails the run's status.
// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using ::testing::HasSubstr;
using ::testing::Not;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The program serving on a free port, its output in files of a folder of its own; killed
// at the end if still running.
struct Served {
    std::string dir, port, token;
    pid_t pid = -1;

    Served() {
        dir = (fs::temp_directory_path() / ("retablo-serve-threads-" + std::to_string(::getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Served() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Starts it and reads where it serves from its first line ("serving
    // http://127.0.0.1:PORT/?token=TOKEN"); false if that line never comes.
    bool Start() {
        std::vector<std::string> words{RETABLO_BINARY, "serve", "--port", "0", "--seed", "1", "--record", dir + "/session.scenario"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int r = posix_spawn(&pid, RETABLO_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0) return false;
        // A safety net only: the line comes as soon as the server listens.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const std::string lead = "serving http://127.0.0.1:";
        while (std::chrono::steady_clock::now() < until) {
            const std::string out = ReadAll(dir + "/out");
            const size_t end = out.find('\n');
            if (end != std::string::npos) {
                const std::string line = out.substr(0, end);
                const size_t slash = line.find("/?token=");
                if (!line.starts_with(lead) || slash == std::string::npos) return false;
                port = line.substr(lead.size(), slash - lead.size());
                token = line.substr(slash + 8);
                return true;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Asks it to stop as Ctrl-C does; its exit status, or 128 + the signal that ended it.
    int Stop() {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// One page: joins, sends device poses and then a message the program refuses, naming a
// field of its own, and reads until it has seen a picture of the screen and the refusal of
// its own message, which the program's thread wrote after it had taken every pose before it.
constexpr int kPoses = 40;

struct PageSeen {
    int texts = 0, pictures = 0;
    bool refusalSeen = false;
    std::string error;
};

PageSeen RunPage(const std::string& port, const std::string& token, int page) {
    PageSeen seen;
    try {
        asio::io_context io;
        websocket::stream<tcp::socket> ws(io);
        asio::connect(ws.next_layer(), tcp::resolver(io).resolve("127.0.0.1", port));
        const std::string host = "127.0.0.1:" + port;
        ws.set_option(websocket::stream_base::decorator(
            [&](websocket::request_type& request) { request.set(http::field::origin, "http://" + host); }));
        ws.handshake(host, "/live?token=" + token);
        ws.text(true);
        for (int i = 0; i < kPoses; ++i) {
            const std::string pose = R"({"type":"device","x":0,"y":1.5,"z":0,"yaw":)" +
                                     std::to_string((page * kPoses + i) % 360) + R"(,"pitch":0,"roll":0})";
            ws.write(asio::buffer(pose));
        }
        const std::string mark = "probe" + std::to_string(page) + "x";
        ws.write(asio::buffer(R"({"type":"tracking","status":"Tracking",")" + mark + R"(":"x"})"));
        while (!(seen.refusalSeen && seen.pictures > 0)) {
            beast::flat_buffer buffer;
            ws.read(buffer);
            if (ws.got_binary()) {
                ++seen.pictures;
            } else {
                ++seen.texts;
                if (beast::buffers_to_string(buffer.data()).find(mark) != std::string::npos) seen.refusalSeen = true;
            }
        }
        ws.close(websocket::close_code::normal);
    } catch (const std::exception& e) {
        seen.error = e.what();
    }
    return seen;
}

// The page's files fetched over and over, with the token and without it.
struct FetchesSeen {
    int ok = 0, refused = 0;
    std::string error;
};

FetchesSeen RunFetches(const std::string& port, const std::string& token) {
    FetchesSeen seen;
    try {
        asio::io_context io;
        for (int i = 0; i < 30; ++i) {
            tcp::socket socket(io);
            asio::connect(socket, tcp::resolver(io).resolve("127.0.0.1", port));
            http::request<http::empty_body> request{http::verb::get, i % 3 == 2 ? "/?token=wrong" : "/?token=" + token,
                                                    11};
            request.set(http::field::host, "127.0.0.1:" + port);
            http::write(socket, request);
            beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::read(socket, buffer, response);
            if (response.result() == http::status::ok && response.body().find("<html") != std::string::npos) ++seen.ok;
            if (response.result() == http::status::forbidden) ++seen.refused;
            beast::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
        }
    } catch (const std::exception& e) {
        seen.error = e.what();
    }
    return seen;
}

TEST(ServeThreads, PagesTalkAndFilesAreFetchedWhileFramesRun) {
    Served served;
    ASSERT_TRUE(served.Start()) << ReadAll(served.dir + "/out") << ReadAll(served.dir + "/err");

    constexpr int kPages = 3;
    std::vector<std::future<PageSeen>> pages;
    for (int p = 0; p < kPages; ++p)
        pages.push_back(std::async(std::launch::async, RunPage, served.port, served.token, p));
    auto fetches = std::async(std::launch::async, RunFetches, served.port, served.token);

    // A safety net only: a page that never hears back is let go by ending the program.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool late = fetches.wait_until(until) != std::future_status::ready;
    for (auto& p : pages) late = p.wait_until(until) != std::future_status::ready || late;
    if (late) ::kill(served.pid, SIGKILL);

    for (int p = 0; p < kPages; ++p) {
        const PageSeen seen = pages[static_cast<size_t>(p)].get();
        EXPECT_EQ(seen.error, "") << "page " << p;
        EXPECT_TRUE(seen.refusalSeen) << "page " << p;
        EXPECT_GT(seen.pictures, 0) << "page " << p;
        EXPECT_GT(seen.texts, 0) << "page " << p;  // its hello at least
    }
    const FetchesSeen seen = fetches.get();
    EXPECT_EQ(seen.error, "");
    EXPECT_EQ(seen.ok, 20);
    EXPECT_EQ(seen.refused, 10);
    ASSERT_FALSE(late);

    EXPECT_EQ(served.Stop(), 0);
    const std::string err = ReadAll(served.dir + "/err");
    // The first report is enough to go on; a run can make dozens.
    EXPECT_THAT(err, Not(HasSubstr("ThreadSanitizer"))) << err.substr(0, 6000);
    // Every page's poses went into the run, each once: the recording has them all.
    const std::string session = ReadAll(served.dir + "/session.scenario");
    int poses = 0;
    for (size_t at = session.find("\ndevice "); at != std::string::npos; at = session.find("\ndevice ", at + 1)) ++poses;
    EXPECT_EQ(poses, kPages * kPoses) << session;
}

}  // namespace
