#pragma once
// The page server's interface, given by the server module (modules/server, loaded on first
// use by `retablo serve`). The module speaks HTTP and WebSocket and checks who asks: the
// token on every request, the Host header, the origin of a socket, the size and rate of
// every message. It knows nothing of the app: messages go to the program as they came, and
// what the program sends goes to every page, all from the program's own thread; the server
// works on a thread of its own.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace retablo::live {

constexpr int kServerVersion = 2;

// A file of the page, served at "/" + its name ("index.html" also at "/").
struct PageFile {
    std::string type;  // its Content-Type
    std::string body;
};

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8765;  // 0: a free one
    std::string token;
    std::map<std::string, PageFile> files;
    size_t maxMessageBytes = 4096;
    int maxMessagesPerSecond = 240;
    // Frames queued for a page that reads slowly are dropped, the latest kept.
    size_t maxQueuedFrames = 2;
    // A page that has this much waiting for it (a phone asleep with the page open) is let go
    // rather than held in memory.
    size_t maxQueuedBytes = size_t{16} << 20;
};

// What the server hands the program.
struct Incoming {
    enum Kind { Joined, Left, Message, Refused };
    Kind kind = Message;
    int page = 0;      // which page: a number given when it joined
    std::string text;  // the message, or why it was refused
};

class Server {
public:
    virtual ~Server() = default;
    virtual int port() const = 0;
    // What has come in since the last call, in arrival order.
    virtual std::vector<Incoming> Take() = 0;
    // To every page (page 0) or to one.
    virtual void SendText(std::string text, int page = 0) = 0;
    virtual void SendFrame(std::shared_ptr<const std::vector<uint8_t>> picture, int page = 0) = 0;
    virtual int pages() const = 0;
};

class ServerModule {
public:
    virtual ~ServerModule() = default;
    // Listens and serves; null, with why, when it cannot.
    virtual std::unique_ptr<Server> Start(const ServerConfig& config, std::string& why) = 0;
};

}  // namespace retablo::live
