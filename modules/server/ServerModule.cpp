// The page server's module on Boost.Beast: HTTP for the page's files and one WebSocket a
// page for everything live. One thread runs every connection; the program's thread reaches
// it only through Take (a locked inbox) and through work posted to that thread.
#include "app/ServeServer.h"
#include "platform/engine/Module.h"

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <optional>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace retablo::live {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Applied to the header and to the body separately, so a request may hold up to this much of each.
constexpr size_t kMaxRequestBytes = 8192;
constexpr size_t kMaxInbox = 20000;
// Counts all that waits in a page's queue, pictures too, but is checked only when a text is added.
constexpr size_t kMaxQueuedTexts = 2000;
constexpr auto kRequestTimeout = std::chrono::seconds(30);

// Every byte is compared even after a mismatch, so the time taken does not tell where two values
// first differ. For "abc" and "abd" the last step leaves 'c' ^ 'd' = 7 in d, and the answer is
// false. Only a difference in length returns early.
bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

// The value of `name` in the target's query, or none.
std::optional<std::string_view> QueryValue(std::string_view target, std::string_view name) {
    // In "/live?x=1&token=ab" the search for "token" passes over x=1 and returns "ab". The first
    // match wins, a name without '=' is skipped, and "token=" gives an empty value rather than
    // none. Nothing is percent-decoded, and the result is a view into target, valid only as long
    // as that is.
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// The buffer takes the parsed address, which is thrown away; 16 bytes is the size of an IPv6
// address, the larger of the two.
bool IpLiteral(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

class ServerImpl;

// One page's WebSocket. Pending handlers hold it through shared_from_this, and pages_ holds it
// from the handshake until Gone. Its members have no lock, so they may be touched on the server's
// thread only.
class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    PageSession(ServerImpl& server, websocket::stream<beast::tcp_stream> ws, int id)
        : server_(server), ws_(std::move(ws)), id_(id) {}
    void Start(http::request<http::string_body> request);
    void Queue(std::shared_ptr<const std::string> text, std::shared_ptr<const std::vector<uint8_t>> frame);
    void Close();
    int id() const { return id_; }

private:
    // One message waiting to be written, with exactly one of the two pointers set: size() reads
    // frame whenever text is null. The payload is shared and const, so one message to many pages
    // is held once.
    struct Out {
        std::shared_ptr<const std::string> text;
        std::shared_ptr<const std::vector<uint8_t>> frame;
        size_t size() const { return text ? text->size() : frame->size(); }
    };
    void Read();
    void Write();
    void Gone();
    ServerImpl& server_;
    websocket::stream<beast::tcp_stream> ws_;
    int id_;
    beast::flat_buffer in_;
    std::deque<Out> out_;
    size_t outBytes_ = 0;  // of what out_ holds
    bool writing_ = false, gone_ = false;
    // When the current counting window began. It starts at the clock's epoch, so the first message
    // opens a new window.
    std::chrono::steady_clock::time_point second_{};
    int inSecond_ = 0;
    bool saidTooMany_ = false;
};

// One HTTP connection, kept alive by the handler of whichever read or write is pending. It ends
// when a handler returns without starting another, or when Handle moves its stream into a
// PageSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(ServerImpl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}
    void Read();

private:
    void Handle();
    void Respond(http::status status, std::string type, std::string body);
    ServerImpl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    // A parser reads one message only, so Read makes a new one for each request on a connection
    // that is kept alive.
    std::optional<http::request_parser<http::string_body>> parser_;
    // A member because async_write does not copy the response: it must last until the write's
    // handler has run.
    std::shared_ptr<http::response<http::string_body>> response_;
};

class ServerImpl final : public Server {
public:
    explicit ServerImpl(ServerConfig config) : config_(std::move(config)), acceptor_(ioc_) {}
    // Stopping makes run() return, and joining ensures no handler is running while the members are
    // destroyed. After a failed Listen there is no thread to join.
    ~ServerImpl() override {
        ioc_.stop();
        if (thread_.joinable()) thread_.join();
    }

    // Each step runs only while ec is clear, so the first failure is the one reported in why. The
    // errors come back as codes, and the thread starts only once the socket is listening.
    bool Listen(std::string& why) {
        beast::error_code ec;
        const auto address = asio::ip::make_address(config_.host, ec);
        if (ec) {
            why = "\"" + config_.host + "\" is not an address to listen on";
            return false;
        }
        const tcp::endpoint at(address, static_cast<unsigned short>(config_.port));
        acceptor_.open(at.protocol(), ec);
        // Lets a restarted server bind its port again while connections of the previous run are
        // still in TIME_WAIT.
        if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(at, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            why = "cannot listen on " + config_.host + ":" + std::to_string(config_.port) + ": " + ec.message();
            return false;
        }
        // Asked of the socket because a configured port of 0 lets the system choose one. It is set
        // before the thread starts, since HostIsOurs reads it there without a lock.
        port_ = acceptor_.local_endpoint().port();
        // The first accept must be pending before run() is called: an io_context with no work
        // returns at once, and the thread would end.
        Accept();
        thread_ = std::thread([this] { ioc_.run(); });
        return true;
    }

    int port() const override { return port_; }
    int pages() const override {
        std::lock_guard lock(mutex_);
        return pageCount_;
    }

    // Swapping keeps the lock short: the caller gets the whole inbox in order of arrival and goes
    // through it without holding up the server's thread.
    std::vector<Incoming> Take() override {
        std::lock_guard lock(mutex_);
        std::vector<Incoming> taken;
        taken.swap(inbox_);
        return taken;
    }

    // Page 0 means every page, which no real page can be, as NextId starts at 1. The text is moved
    // into shared storage once, and the loop over pages_ is posted because that map has no lock.
    void SendText(std::string text, int page) override {
        auto shared = std::make_shared<const std::string>(std::move(text));
        asio::post(ioc_, [this, shared, page] {
            for (auto& [id, s] : pages_)
                if (page == 0 || page == id) s->Queue(shared, nullptr);
        });
    }
    void SendFrame(std::shared_ptr<const std::vector<uint8_t>> picture, int page) override {
        asio::post(ioc_, [this, picture, page] {
            for (auto& [id, s] : pages_)
                if (page == 0 || page == id) s->Queue(nullptr, picture);
        });
    }

    // On the server's thread.
    const ServerConfig& config() const { return config_; }
    // The count and the inbox change under one lock. Joined, Left and Refused are stored even when
    // the inbox is full, so that the program's view of which pages are open stays right; only a
    // Message can be dropped.
    void Put(Incoming::Kind kind, int page, std::string text) {
        std::lock_guard lock(mutex_);
        if (kind == Incoming::Joined) ++pageCount_;
        if (kind == Incoming::Left) --pageCount_;
        if (inbox_.size() >= kMaxInbox && kind == Incoming::Message) {
            kind = Incoming::Refused;
            text = "the program is behind: a message was dropped";
            // A run of dropped messages leaves one notice: if 50 arrive at a full inbox with
            // nothing else between them, the first becomes a Refused entry and the other 49 return
            // here. The notice carries the page of the first one dropped.
            if (!inbox_.empty() && inbox_.back().kind == Incoming::Refused && inbox_.back().text == text) return;
        }
        inbox_.push_back({kind, page, std::move(text)});
    }
    int NewPage(std::shared_ptr<PageSession> s) {
        pages_[s->id()] = s;
        return s->id();
    }
    int NextId() { return ++lastId_; }
    void Drop(int id) { pages_.erase(id); }

    // The Host header names this server (an address, localhost or the host it was given, at
    // its port): a page reached through another name (DNS rebinding) is refused.
    bool HostIsOurs(std::string_view host) const {
        std::string name;
        std::string_view port;
        // An IPv6 address has colons of its own, so it comes in brackets: "[::1]:8080" gives the
        // name "::1" and the port "8080". Without a port after the bracket the host is refused.
        if (host.starts_with('[')) {
            const size_t close = host.find(']');
            if (close == std::string_view::npos) return false;
            name = std::string(host.substr(1, close - 1));
            std::string_view rest = host.substr(close + 1);
            if (!rest.starts_with(':')) return false;
            port = rest.substr(1);
        } else {
            const size_t colon = host.rfind(':');
            if (colon == std::string_view::npos) return false;
            name = std::string(host.substr(0, colon));
            port = host.substr(colon + 1);
        }
        if (port != std::to_string(port_)) return false;
        // Any literal address will do, because rebinding needs a DNS name to point elsewhere and a
        // literal has none.
        return name == "localhost" || name == config_.host || IpLiteral(name);
    }
    bool TokenIsGood(std::string_view target) const {
        auto token = QueryValue(target, "token");
        return token && SameSecret(*token, config_.token);
    }

private:
    // Each accept starts the next, so one is pending as long as the acceptor is open. A failed
    // accept gives no session but does not end the chain.
    void Accept() {
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (!ec) std::make_shared<HttpSession>(*this, std::move(socket))->Read();
            if (acceptor_.is_open()) Accept();
        });
    }

    ServerConfig config_;
    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    int port_ = 0;
    // Guards inbox_ and pageCount_, the two things both threads touch; mutable so that the const
    // pages() can lock it.
    mutable std::mutex mutex_;
    std::vector<Incoming> inbox_;
    int pageCount_ = 0;
    // On the server's thread only.
    std::map<int, std::shared_ptr<PageSession>> pages_;
    int lastId_ = 0;
};

// Reads one request, then Handle answers it, and Respond comes back here if the connection is
// kept. buffer_ is not cleared between requests, as it may already hold the start of the next one.
void HttpSession::Read() {
    parser_.emplace();
    parser_->header_limit(kMaxRequestBytes);
    parser_->body_limit(kMaxRequestBytes);
    // The deadline also covers writing the response, since only the next Read sets it anew. It
    // closes idle kept connections too.
    stream_.expires_after(kRequestTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec == http::error::header_limit || ec == http::error::body_limit) {
            self->Respond(http::status::payload_too_large, "text/plain", "request too large\n");
            return;
        }
        if (ec) return;
        self->Handle();
    });
}

void HttpSession::Respond(http::status status, std::string type, std::string body) {
    response_ = std::make_shared<http::response<http::string_body>>(status, 11);
    response_->set(http::field::content_type, type);
    response_->set(http::field::cache_control, "no-store");
    response_->set("X-Content-Type-Options", "nosniff");
    // The token is part of the page's address, so without this header the browser could pass it on
    // in Referer.
    response_->set("Referrer-Policy", "no-referrer");
    response_->set("Content-Security-Policy",
                   "default-src 'self'; connect-src 'self'; img-src 'self' blob:; frame-ancestors 'none'");
    response_->body() = std::move(body);
    const bool ok = status == http::status::ok;
    // Anything but a 200 ends the connection. After a request over the limit this matters most,
    // because its unread rest would be taken for the next request.
    response_->keep_alive(ok && parser_ && parser_->get().keep_alive());
    response_->prepare_payload();
    http::async_write(stream_, *response_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (!ec && self->response_->keep_alive()) {
            self->Read();
            return;
        }
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}

void HttpSession::Handle() {
    http::request<http::string_body>& request = parser_->get();
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view host(request[http::field::host].data(), request[http::field::host].size());
    // The host and token are checked before the path, so the page's files and the WebSocket need
    // both alike.
    if (!server_.HostIsOurs(host)) return Respond(http::status::misdirected_request, "text/plain", "wrong host\n");
    if (!server_.TokenIsGood(target)) return Respond(http::status::forbidden, "text/plain", "token missing or wrong\n");
    const std::string_view path = target.substr(0, target.find('?'));
    if (websocket::is_upgrade(request)) {
        const std::string_view origin(request[http::field::origin].data(), request[http::field::origin].size());
        if (path != "/live") return Respond(http::status::not_found, "text/plain", "not found\n");
        // Browsers let a page of any site open a WebSocket to any host, and send the page's origin
        // along. Requiring it to match the Host header keeps other sites' pages out.
        if (origin != "http://" + std::string(host))
            return Respond(http::status::forbidden, "text/plain", "origin refused\n");
        // From here the socket belongs to the page's session; this object must not use stream_
        // again.
        websocket::stream<beast::tcp_stream> ws(std::move(stream_));
        auto page = std::make_shared<PageSession>(server_, std::move(ws), server_.NextId());
        page->Start(parser_->release());
        return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head)
        return Respond(http::status::method_not_allowed, "text/plain", "only GET\n");
    // Only the page's own files, by name: nothing of the request reaches the file system.
    std::string name(path == "/" ? std::string_view("index.html") : path.substr(1));
    auto it = server_.config().files.find(name);
    if (it == server_.config().files.end()) return Respond(http::status::not_found, "text/plain", "not found\n");
    Respond(http::status::ok, it->second.type, request.method() == http::verb::head ? "" : it->second.body);
}

void PageSession::Start(http::request<http::string_body> request) {
    ws_.read_message_max(server_.config().maxMessageBytes);
    // The 30 seconds set for the HTTP request would still be running and would cut the page off;
    // the WebSocket stream has its own timeouts, set next.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return;
        // The page enters pages_ in the same handler that reports it, so a text sent in answer to
        // Joined finds it there.
        self->server_.NewPage(self);
        self->server_.Put(Incoming::Joined, self->id_, "");
        self->Read();
    });
}

void PageSession::Read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec == websocket::error::message_too_big) {
            self->server_.Put(Incoming::Refused, self->id_,
                              "a message over " + std::to_string(self->server_.config().maxMessageBytes) +
                                  " bytes: the page is closed");
            self->Close();
            return;
        }
        if (ec) return self->Gone();
        std::string text = beast::buffers_to_string(self->in_.data());
        self->in_.consume(self->in_.size());
        const auto now = std::chrono::steady_clock::now();
        // The window opens with the first message to come a second or more after the last one
        // opened. With a limit of 5, messages 1 to 5 pass, the 6th is dropped with one notice, and
        // later ones are dropped silently until a new window. Binary messages count as well.
        if (now - self->second_ >= std::chrono::seconds(1)) {
            self->second_ = now;
            self->inSecond_ = 0;
            self->saidTooMany_ = false;
        }
        if (++self->inSecond_ > self->server_.config().maxMessagesPerSecond) {
            if (!self->saidTooMany_)
                self->server_.Put(Incoming::Refused, self->id_,
                                  "more than " + std::to_string(self->server_.config().maxMessagesPerSecond) +
                                      " messages a second: dropped until the next second");
            self->saidTooMany_ = true;
        } else if (!self->ws_.got_text()) {
            self->server_.Put(Incoming::Refused, self->id_, "a binary message: only text is read");
        } else {
            self->server_.Put(Incoming::Message, self->id_, std::move(text));
        }
        self->Read();
    });
}

void PageSession::Queue(std::shared_ptr<const std::string> text, std::shared_ptr<const std::vector<uint8_t>> frame) {
    if (gone_) return;
    if (frame) {
        // A page that reads slowly gets the latest picture, not every one.
        size_t frames = 0;
        for (auto& o : out_) frames += o.frame != nullptr;
        // The oldest picture still waiting makes room, but the front entry is skipped while it is
        // being written. With a limit of 1 and picture A under way, B is queued beside it, and C
        // then replaces B.
        if (frames >= server_.config().maxQueuedFrames)
            for (auto it = out_.begin() + (writing_ ? 1 : 0); it != out_.end(); ++it)
                if (it->frame) {
                    outBytes_ -= it->size();
                    out_.erase(it);
                    break;
                }
    } else if (out_.size() >= kMaxQueuedTexts || outBytes_ + text->size() > server_.config().maxQueuedBytes) {
        // A page that reads nothing is let go rather than held in memory.
        Close();
        return;
    }
    out_.push_back({std::move(text), std::move(frame)});
    outBytes_ += out_.back().size();
    // The stream allows one write at a time; if one is under way, its handler goes on to this
    // entry.
    if (!writing_) Write();
}

void PageSession::Write() {
    if (out_.empty() || gone_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    Out& next = out_.front();
    // Sets the kind of the next message, text or binary, so it has to come before the write
    // starts.
    ws_.text(next.text != nullptr);
    auto done = [self = shared_from_this()](beast::error_code ec, size_t) {
        // Let go while this was written: what it queued is gone with it.
        if (ec || self->gone_) return self->Gone();
        self->outBytes_ -= self->out_.front().size();
        self->out_.pop_front();
        self->Write();
    };
    if (next.text) ws_.async_write(asio::buffer(*next.text), done);
    else ws_.async_write(asio::buffer(*next.frame), done);
}

void PageSession::Close() {
    if (gone_) return;
    // Cut off at once: a close handshake would be a write beside one that may be under way.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    Gone();
}

void PageSession::Gone() {
    if (gone_) return;
    // Set first, so that a failed read, a failed write and Close together report one Left and
    // lower the page count once.
    gone_ = true;
    out_.clear();
    outBytes_ = 0;
    server_.Put(Incoming::Left, id_, "");
    server_.Drop(id_);
}

class Module final : public ServerModule {
public:
    std::unique_ptr<Server> Start(const ServerConfig& config, std::string& why) override {
        auto server = std::make_unique<ServerImpl>(config);
        if (!server->Listen(why)) return nullptr;
        return server;
    }
};

}  // namespace
}  // namespace retablo::live

// The version is checked before the caller gets an object whose virtual methods it might lay out
// differently. The module is a static, so it is not the caller's to delete.
extern "C" RETABLO_MODULE_EXPORT retablo::live::ServerModule* retablo_server_module(int version) {
    static retablo::live::Module module;
    return version == retablo::live::kServerVersion ? &module : nullptr;
}
