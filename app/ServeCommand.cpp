// `retablo serve`: the app live in a browser page. Frames run in real time at a fixed
// duration; what the page sends becomes scenario lines, checked as a file's are and applied
// before the next frame, and the session is kept as a scenario that `retablo run` replays.
#include "app/Scenario.h"
#include "app/ServeInput.h"
#include "app/ServeServer.h"
#include "app/Subcommand.h"
#include "app/TemporaryFolder.h"

#include "platform/ar/AR.h"
#include "platform/ar/CloudMaps.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Module.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timeline.h"
#include "platform/render/Picture.h"
#include "platform/render/ScreenShot.h"
#include "platform/render/Texture.h"
#include "platform/storage/Files.h"
#include "platform/storage/Uuid.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace retablo {
namespace {

using live::Incoming;
using live::PageMessage;
using Clock = std::chrono::steady_clock;

// What the command line gives. The defaults hold when an option is left out, and an empty string
// means "not given", which Serve tests for file, record, data and assets.
struct ServeArgs {
    std::string file;
    int port = 8765;
    std::string host = "127.0.0.1";
    double dt = 1.0 / 60.0;
    std::string record, data, cloud, assets;
    // Optional rather than a number with a default, so that --seed 0 is a seed like any other and
    // only a missing option draws a fresh one.
    std::optional<std::uint64_t> seed;
};

// Set by the signal handler and read at the top of the frame loop. The handler does nothing else,
// so the frame under way runs to its end and the recording is completed by ordinary code.
std::atomic<bool> stopAsked{false};
extern "C" void AskStop(int) { stopAsked = true; }

// Timeline lines and dumps go to standard output as in `run`, and to the pages too.
class TeeBuffer : public std::streambuf {
public:
    explicit TeeBuffer(std::ostream& out) : out_(out) {}
    // Hands over the finished lines and starts a new list. A line whose newline has not come yet
    // stays in line_ and goes out with a later call.
    std::vector<std::string> TakeLines() { return std::exchange(lines_, {}); }

protected:
    // No put area is set up, so every character written one at a time arrives here, and the pages'
    // copy can't lag behind standard output.
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        out_.put(static_cast<char>(c));
        if (c == '\n') {
            // The moved-from string is in an unspecified state, hence the clear() after it. The
            // flush lets a program reading the output through a pipe see each line as it ends.
            lines_.push_back(std::move(line_));
            line_.clear();
            out_.flush();
        } else if (line_.size() < 4096) {
            // Only the pages' copy of a line stops at 4096 bytes; the put() above has already sent
            // the character to standard output.
            line_ += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // The cast matters: a plain char of byte 0xFF may be -1, which overflow would take for end
        // of file and drop.
        for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
        return n;
    }
    int sync() override { return out_.flush() ? 0 : -1; }

private:
    std::ostream& out_;
    std::string line_;
    std::vector<std::string> lines_;
};

void RandomBytes(unsigned char* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        // getrandom may give fewer bytes than asked for, so the loop goes on from where it stopped
        // until the buffer is full. Failure throws rather than leave part of the buffer unfilled.
        const ssize_t n = getrandom(bytes + got, size - got, 0);
        if (n <= 0) throw std::runtime_error("no random bytes");
        got += static_cast<size_t>(n);
    }
}

// The seed of a session started without --seed, drawn so that its recording still replays
// the same random choices.
std::uint64_t FreshSeed() {
    unsigned char bytes[8];
    RandomBytes(bytes, sizeof bytes);
    std::uint64_t seed = 0;
    // The first byte ends up highest: 01 02 03 and so on give 0x010203... The shift binds tighter
    // than the |, so no parentheses are needed.
    for (unsigned char b : bytes) seed = seed << 8 | b;
    return seed;
}

// How many times faster than the clock frames run: RETABLO_SERVE_SPEED, for tests that
// need a long session in a short time.
double Speed() {
    // Serve divides only the wait between frames by this, not the frame duration the app sees. At
    // speed 10 with a dt of 1/60 s, frames start 1/600 s apart and still advance the app by 1/60 s
    // each.
    const std::string text = Settings::Get("SERVE_SPEED", "1");
    double speed;
    if (ParseNumber(text, speed) && speed >= 1 && speed <= 1e6) return speed;
    std::cerr << "retablo serve: RETABLO_SERVE_SPEED \"" << text
              << "\" is not a number from 1 to 1000000: frames run in real time\n";
    return 1;
}

// Sixteen random bytes become 32 lower-case hex digits, high half first (0x3f gives "3f"). Hex
// needs no escaping in an address or in the page's files.
std::string FreshToken() {
    unsigned char bytes[16];
    RandomBytes(bytes, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

// The page's files: web/ beside the program (installed: share/retablo/web).
// The page names its other files with the token ({{TOKEN}} in index.html).
bool LoadPage(std::map<std::string, live::PageFile>& files, const std::string& token, std::string& why) {
    namespace fs = std::filesystem;
    // With an error code these calls report failure without throwing. A folder that can't be found
    // then shows up below as a page file that can't be read.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    const fs::path dir = program.parent_path();
    fs::path web = dir / "web";
    // For a program at /usr/bin/retablo, /usr/bin/web is tried first, then /usr/share/retablo/web.
    if (!fs::is_directory(web, error)) web = dir.parent_path() / "share" / "retablo" / "web";
    const std::pair<const char*, const char*> kFiles[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"live.js", "text/javascript; charset=utf-8"},
        {"live.css", "text/css; charset=utf-8"}};
    for (auto [name, type] : kFiles) {
        std::ifstream in(web / name, std::ios::binary);
        std::stringstream body;
        body << in.rdbuf();
        // This tests the opening of the file: inserting its buffer into body sets flags on body,
        // not on in, so an empty file is accepted as an empty page file.
        if (!in) {
            why = "cannot read the page's file " + (web / name).string();
            return false;
        }
        std::string text = body.str();
        // The mark is 9 characters long. The token is hex and can't contain the mark, so each turn
        // removes one and the loop ends.
        for (size_t at; (at = text.find("{{TOKEN}}")) != std::string::npos;) text.replace(at, 9, token);
        files[name] = {type, std::move(text)};
    }
    return true;
}

// Builds the path from the object up to its root, such as "Menu/Panel/Start". Siblings of the same
// name get the same path, so it identifies a place in the scene rather than one object.
std::string ObjectPath(const GameObject& g) {
    std::string path = g.name();
    for (const GameObject* p = g.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

// What is remembered for one connected page: Joined makes it and Left erases it, which also frees
// its slot.
struct PageState {
    std::string selected;
    // The field panel's text as last sent to this page, so that an unchanged panel isn't sent
    // again.
    std::string lastFields;
    // The page's fingers are the phone's fingers slot * kMaxFingers and up, so that two
    // pages touching at once are two hands on one phone, not one finger taken twice.
    int slot = 0;
    std::map<int, std::pair<double, double>> down;  // the phone's fingers it holds, and where
};

// Stands between the pages and the running app. Serve calls TakeInput, then runs one frame, then
// calls Publish, so input acts before the frame and the pages see its result after it. The runner,
// server and arguments are held by reference and must outlive the session.
class LiveSession {
public:
    LiveSession(ScenarioRunner& runner, live::Server& server, const ServeArgs& args, size_t maxBytes)
        : runner_(runner), server_(server), args_(args), maxBytes_(maxBytes) {}

    live::Recording& recording() { return recording_; }

    // Applies one scenario line as a file's would run now; false, with why, when refused.
    bool Apply(const std::string& text, std::string& why) {
        // Split, look up, check, then act: a line that fails one of the first three has changed
        // nothing in the app. Apply doesn't record; callers do that once it has returned true, so
        // a refused line stays out of the recording.
        ScenarioLine line;
        if (!SplitLine(text, 0, line, why)) return false;
        // Set before the check, which receives only the line and so can learn the frame duration
        // from nowhere else in this call.
        line.dt = runner_.dt();
        const CommandInfo* command = FindCommand(line.command());
        if (!command) {
            why = "no command " + line.command();
            return false;
        }
        Checked checked = command->check(line);
        if (!checked.ok()) {
            why = checked.why();
            return false;
        }
        try {
            // A command marked as a setting runs without a scene being made for it; for the others
            // one is ensured before the action.
            if (!command->setting) runner_.EnsureScene();
            checked.action()(runner_);
        } catch (const ScenarioFailure& f) {
            why = f.what();
            return false;
        }
        return true;
    }

    void Refuse(int page, const std::string& why) {
        Timeline::Write(TimelineKind::Warning, "page " + std::to_string(page) + ": refused: " + why);
    }

    // Applies what has come in, in arrival order, until a finger would take a second phase
    // in one frame: that message and those after it wait for the next frame.
    void TakeInput() {
        // Messages held back by the last frame are still at the front, so appending the new ones
        // keeps arrival order across frames.
        for (Incoming& in : server_.Take()) pending_.push_back(std::move(in));
        // The phone's fingers that have already taken a phase in this call.
        std::set<int> fingers;
        while (!pending_.empty()) {
            Incoming& in = pending_.front();
            if (in.kind == Incoming::Message) {
                PageMessage m;
                std::string why;
                if (!live::ReadPageMessage(in.text, Screen::width(), Screen::height(), m, why)) {
                    Refuse(in.page, why);
                } else {
                    if (m.kind == PageMessage::Touch) ToPhoneFinger(in.page, m);
                    // The message stays at the front and is read afresh from its text next time,
                    // so its finger number isn't shifted twice. If "began" and "ended" of one
                    // finger arrive together, the first acts now and the second after a frame has
                    // run, so the app sees both.
                    if (m.kind == PageMessage::Touch && fingers.count(m.finger)) break;
                    if (m.kind == PageMessage::Touch) fingers.insert(m.finger);
                    Handle(in.page, m);
                }
            } else if (in.kind == Incoming::Refused) {
                Refuse(in.page, in.text);
            } else if (in.kind == Incoming::Joined) {
                Joined(in.page);
            } else if (in.kind == Incoming::Left) {
                // A page gone with fingers down lifts them, once they may take a phase.
                auto it = pages_.find(in.page);
                if (it != pages_.end()) {
                    const auto& down = it->second.down;
                    if (std::any_of(down.begin(), down.end(), [&](auto& d) { return fingers.count(d.first) > 0; }))
                        break;
                    // The cancelled fingers count as used this frame: a new page may get the freed
                    // slot at once, and its touches must then wait for the next frame.
                    for (auto& d : down) fingers.insert(d.first);
                    Left(in.page);
                }
            }
            pending_.pop_front();
        }
    }

    void Input(int page, const std::string& line) {
        std::string why;
        // Applied first and recorded only on success, so that the recording holds lines that
        // worked here.
        if (!Apply(line, why)) return Refuse(page, why);
        Record(line);
    }

    void Record(const std::string& line) {
        // Past the limit, input still acts on the app but isn't kept. full_ holds the warning to
        // one.
        if (recording_.size() + line.size() > maxBytes_) {
            if (!full_) Timeline::Write(TimelineKind::Warning, "the recording is full: inputs from now on are not kept");
            full_ = true;
            return;
        }
        // Stamped with the frame count as it stands before the next RunFrames, which is the moment
        // the line took effect.
        recording_.Add(Time::frameCount(), line);
        recordingChanged_ = true;
        // Makes the next Publish look at the picture even when the screen has been still for long.
        inputSeen_ = true;
    }

    // The topmost workable control under a point of the screen, drawn last of those there.
    GameObject* ControlAt(double x, double y) {
        std::vector<GameObject*> roots;
        for (GameObject* r : Engine::Instance().Roots())
            if (r->activeInHierarchy() && r->GetComponent<Canvas>()) roots.push_back(r);
        // Canvases with a higher sortingOrder are walked later and so win. The stable sort leaves
        // equal ones in scene order, which then decides between them.
        std::stable_sort(roots.begin(), roots.end(), [](GameObject* a, GameObject* b) {
            return a->GetComponent<Canvas>()->sortingOrder < b->GetComponent<Canvas>()->sortingOrder;
        });
        GameObject* found = nullptr;
        // Visits a parent before its children and siblings in order, and each hit replaces the one
        // before, so what remains at the end is the last drawn. With buttons under the point on
        // canvases of order 0 and 5, the one on 5 is found.
        std::function<void(GameObject&)> walk = [&](GameObject& g) {
            // Leaves out the whole subtree, as nothing below an inactive object is active.
            if (!g.activeInHierarchy()) return;
            auto* button = g.GetComponent<Button>();
            auto* toggle = g.GetComponent<Toggle>();
            auto* field = g.GetComponent<InputField>();
            if ((button && button->pressable()) || (toggle && toggle->workable()) || (field && field->workable()))
                if (auto rect = ScreenRectOf(g))
                    if (x >= rect->x && x <= rect->right() && y >= rect->y && y <= rect->top()) found = &g;
            for (auto& c : g.children()) walk(*c);
        };
        for (GameObject* r : roots) walk(*r);
        return found;
    }

    void ToPhoneFinger(int page, PageMessage& m) {
        auto it = pages_.find(page);
        // Finger 1 of the page in slot 2 becomes 2 * kMaxFingers + 1. Must run before the finger
        // number is compared or stored, since TakeInput, down and downOn_ all use the phone's
        // numbers.
        m.finger += (it == pages_.end() ? 0 : it->second.slot) * live::kMaxFingers;
        // The line read from the page still carries the page's own finger number, so it is written
        // again with the phone's.
        m.lines[0] = live::TouchLine(m.phase, m.x, m.y, m.finger);
    }

    void Touch(int page, const PageMessage& m) {
        std::string why;
        if (!Apply(m.lines[0], why)) return Refuse(page, why);
        Record(m.lines[0]);
        auto& down = pages_[page].down;
        // The last position is kept for each held finger, because Left needs one for the
        // "canceled" line if the page goes away.
        if (m.phase == "ended" || m.phase == "canceled") down.erase(m.finger);
        else down[m.finger] = {m.x, m.y};
        // A tap on a control (down and up on the same one) works it, as a finger on the phone would.
        if (m.phase == "began") {
            GameObject* g = ControlAt(m.x, m.y);
            // A path, not a pointer: frames run between down and up, and the object may be gone by
            // then. An empty path marks a press on no control.
            downOn_[m.finger] = g ? ObjectPath(*g) : "";
        } else if (m.phase == "ended") {
            GameObject* g = ControlAt(m.x, m.y);
            auto it = downOn_.find(m.finger);
            // The control is looked up again at the lifting point, so sliding off it, or its
            // having moved away or become unworkable, means no tap.
            if (g && it != downOn_.end() && it->second == ObjectPath(*g)) {
                const std::string name = live::QuoteWord(ObjectPath(*g));
                if (g->GetComponent<Button>()) Input(page, "click " + name);
                else if (auto* t = g->GetComponent<Toggle>()) Input(page, "toggle " + name + (t->isOn() ? " off" : " on"));
                else if (g->GetComponent<InputField>()) focused_ = ObjectPath(*g);
            }
            downOn_.erase(m.finger);
        } else if (m.phase == "canceled") {
            downOn_.erase(m.finger);
        }
    }

    void Type(int page, const PageMessage& m) {
        InputField* field = nullptr;
        ObjectName name;
        std::string why;
        // The field is looked up by name for each message, since the scene may have changed since
        // the tap. A failed lookup leaves field null and ends in the refusal below.
        if (!focused_.empty() && ObjectName::Read(focused_, name, why)) {
            try {
                field = FindControl<InputField>(name);
            } catch (const ScenarioFailure&) {
            }
        }
        if (!field || !field->workable()) return Refuse(page, "no input field is chosen for typing");
        std::string text = field->text();
        if (m.kind == PageMessage::Text) text += m.text;
        else if (m.text == "Backspace") {
            // One character, not one byte, of UTF-8.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
            // For "é", bytes C3 A9, the loop drops A9 because its top two bits are 10, and this
            // drops the lead byte C3. An ASCII letter skips the loop, and empty text stays empty.
            if (!text.empty()) text.pop_back();
        } else {
            // A key other than Backspace ends typing: the field loses its focus, and no line is
            // applied or recorded.
            focused_.clear();
            return;
        }
        if (text.size() > live::kMaxText) return Refuse(page, "the field's text would pass " + std::to_string(live::kMaxText) + " bytes");
        // The line carries the field's whole new text, not the keystroke: with "ab" in the field,
        // typing "c" gives a type line with "abc".
        Input(page, "type " + live::QuoteWord(focused_) + " " + live::QuoteWord(text));
    }

    // Turns a field's present value into an expect line for the recording. The line is checked but
    // not run, since it was made from the value it would compare with.
    void Expect(int page, const std::string& path) {
        ScenePath p;
        std::string why;
        if (!ScenePath::Read(path, p, why)) return Refuse(page, why);
        Value v;
        try {
            v = p.Resolve();
        } catch (const ScenarioFailure& f) {
            return Refuse(page, f.what());
        }
        // These kinds are refused before a line is made, as they aren't single values that an
        // expect line could state.
        if (v.kind == Value::Kind::Object || v.kind == Value::Kind::List || v.kind == Value::Kind::Record)
            return Refuse(page, path + " is not a field with a value to expect");
        const std::string text = v.ToString();
        const std::string line = "expect " + live::QuoteWord(path) + " " +
                                 (v.kind == Value::Kind::Text ? live::QuoteWord(text) : text);
        ScenarioLine l;
        Checked checked("");
        // Puts the built line through the same split and check as typed input, so that a path or
        // value that doesn't survive quoting is refused here and not met on replay.
        if (!SplitLine(line, 0, l, why) || !(checked = FindCommand("expect")->check(l)).ok())
            return Refuse(page, checked.ok() ? why : checked.why());
        Record(line);
        Timeline::Write(TimelineKind::Note, "recorded: " + line);
    }

    void Handle(int page, const PageMessage& m) {
        switch (m.kind) {
            case PageMessage::Lines:
                // Each line is applied and recorded by itself, so a refused one doesn't stop those
                // after it.
                for (const std::string& l : m.lines) Input(page, l);
                break;
            case PageMessage::Touch: Touch(page, m); break;
            case PageMessage::Text:
            case PageMessage::Key: Type(page, m); break;
            case PageMessage::Select:
                pages_[page].selected = m.path;
                // Cleared so that the fields are sent even if they match the last ones sent. The
                // zero time below makes the panels due after the coming frame instead of up to 250
                // ms later.
                pages_[page].lastFields.clear();
                panelsDue_ = Clock::time_point{};
                break;
            case PageMessage::Expect: Expect(page, m.path); break;
            case PageMessage::Record: {
                nlohmann::json j{{"kind", "recording"}, {"text", recording_.Text(Time::frameCount())}};
                // By default dump throws on text that isn't valid UTF-8, and names or text in the
                // app may hold such bytes; replace writes a substitute character instead. Only the
                // page that asked gets the answer.
                server_.SendText(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), page);
                break;
            }
        }
    }

    void Joined(int page) {
        std::set<int> used;
        // Takes the lowest slot not in use: with 0 and 2 taken, the new page gets 1. This keeps
        // finger numbers small and distinct between pages.
        for (auto& [id, state] : pages_) used.insert(state.slot);
        int slot = 0;
        while (used.count(slot)) ++slot;
        pages_[page] = {};
        pages_[page].slot = slot;
        nlohmann::json hello{{"kind", "hello"}, {"width", Screen::width()}, {"height", Screen::height()},
                             {"timeline", backlog_}, {"targets", Targets()}};
        server_.SendText(hello.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), page);
        // Publish sends the picture and the tree only when they change, so on a still screen a new
        // page would wait for them without these copies.
        if (picture_) server_.SendFrame(picture_, page);
        if (!lastTree_.empty()) server_.SendText(lastTree_, page);
    }

    void Left(int page) {
        // Each finger still down is cancelled where it was last seen and the line recorded, so
        // that a replay lifts it too. Its downOn_ entry goes as well, or a page reusing the slot
        // could inherit it.
        for (auto& [finger, at] : pages_[page].down) {
            const std::string line = live::TouchLine("canceled", at.first, at.second, finger);
            std::string why;
            if (Apply(line, why)) Record(line);
            downOn_.erase(finger);
        }
        pages_.erase(page);
    }

    // The scene's image targets, by the objects that carry a target controller.
    std::vector<std::string> Targets() {
        std::vector<std::string> names;
        std::function<void(GameObject&)> walk = [&](GameObject& g) {
            // The list stops at 50 names, though the walk still goes over the rest of the scene.
            if (g.GetComponent<ImageTargetController>() && names.size() < 50) names.push_back(g.name());
            for (auto& child : g.children()) walk(*child);
        };
        for (GameObject* r : Engine::Instance().Roots()) walk(*r);
        return names;
    }

    // After a frame: the timeline's new lines, the picture when it changed, the panels.
    void Publish(std::vector<std::string> lines) {
        if (!lines.empty()) {
            nlohmann::json j{{"kind", "timeline"}, {"lines", lines}};
            server_.SendText(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            // The lines were copied into the message above, so they can be moved here. The backlog
            // keeps the newest 500: at 520, the first 20 go.
            for (auto& l : lines) backlog_.push_back(std::move(l));
            if (backlog_.size() > 500) backlog_.erase(backlog_.begin(), backlog_.end() - 500);
        }
        // With no page connected nothing is rendered or listed, but the lines above have still
        // gone to the backlog for whoever joins later.
        if (server_.pages() == 0) return;
        // The picture is looked at every frame while it changes (a page sees every picture
        // the app makes: a 30 fps video, an animation at 60) and right after input; once it
        // has stood still for half a second, every fourth frame, so an idle screen costs a
        // quarter of the renders.
        if (inputSeen_ || stillLooks_ < kStillLooks || Time::frameCount() % 4 == 0) {
            inputSeen_ = false;
            stillLooks_ = PublishPicture() ? 0 : stillLooks_ + 1;
        }
        if (Clock::now() >= panelsDue_) {
            // Measured on the real clock, so the panels go out about four times a second whatever
            // speed the frames run at.
            panelsDue_ = Clock::now() + std::chrono::milliseconds(250);
            PublishPanels();
        }
    }

    // True when the picture changed, and so was sent.
    bool PublishPicture() {
        // Without a picture encoder (its module cannot be loaded) the pages get no picture,
        // and everything else goes on.
        if (!pictureWhyNot_.empty()) return false;
        const int w = Screen::width(), h = Screen::height();
        RenderTexture& frame = RenderTexture::GetTemporary(w, h, 24);
        RenderMainCamera(frame);
        auto raw = frame.GetRawTextureData();
        bool changed = false;
        // Raw pixels are compared before encoding, so a still screen costs a render but no
        // encoding. Width and height are tested too because 2 by 3 and 3 by 2 pixels have the same
        // byte count, and the size test must come before std::equal, which reads that many bytes
        // from the old picture.
        if (w != lastW_ || h != lastH_ || raw.size() != lastPixels_.size() ||
            !std::equal(raw.begin(), raw.end(), lastPixels_.begin())) {
            lastPixels_.assign(raw.begin(), raw.end());
            lastW_ = w;
            lastH_ = h;
            try {
                // Kept shared and constant, so that the one encoding serves the pages present now
                // and those that join later.
                picture_ = std::make_shared<const std::vector<uint8_t>>(EncodePicture(frame, PictureFormat::Jpeg));
                server_.SendFrame(picture_);
                changed = true;
            } catch (const std::exception& e) {
                pictureWhyNot_ = e.what();
                std::cerr << "retablo serve: the pages get no picture of the screen: " << pictureWhyNot_ << '\n';
            }
        }
        // Reached after an encoding failure too, since the catch above doesn't return, so the
        // temporary texture is given back either way.
        RenderTexture::ReleaseTemporary(&frame);
        return changed;
    }

    void PublishPanels() {
        nlohmann::json tree = nlohmann::json::array();
        std::function<void(GameObject&, int)> walk = [&](GameObject& g, int depth) {
            // The tree is a flat list, each parent before its children, with a depth from which
            // the page can rebuild the nesting. Objects past 3000 are left out.
            if (tree.size() >= 3000) return;
            nlohmann::json item{{"path", ObjectPath(g)}, {"name", g.name()}, {"depth", depth}, {"active", g.activeInHierarchy()}};
            // Where it is on the screen (lower left, size), for the page to point at it.
            if (g.activeInHierarchy())
                if (auto r = ScreenRectOf(g)) item["rect"] = {r->x, r->y, r->width, r->height};
            tree.push_back(std::move(item));
            for (auto& c : g.children()) walk(*c, depth + 1);
        };
        for (GameObject* r : Engine::Instance().Roots()) walk(*r, 0);
        nlohmann::json j{{"kind", "tree"}, {"objects", tree}, {"width", Screen::width()}, {"height", Screen::height()},
                         {"focused", focused_}};
        std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The whole tree is compared as text, so any change of name, place, activity or focus
        // sends it again in full.
        if (text != lastTree_) {
            lastTree_ = text;
            server_.SendText(text);
        }
        // Where the app is in its time, for the page's status line.
        nlohmann::json clock{{"kind", "clock"}, {"frame", Time::frameCount()}, {"time", Time::time()}};
        server_.SendText(clock.dump());
        for (auto& [page, state] : pages_) {
            if (state.selected.empty()) continue;
            nlohmann::json f{{"kind", "fields"}, {"path", state.selected}};
            ScenePath path;
            std::string why;
            if (!ScenePath::Read(state.selected, path, why)) {
                // A path that can't be read or resolved is sent as an error in place of the
                // fields, so the page doesn't go on showing old values. The selection stays and is
                // tried again next time.
                f["error"] = why;
            } else {
                try {
                    nlohmann::json rows = nlohmann::json::array();
                    for (auto& [at, value] : path.Dump()) rows.push_back({at, EscapeLine(value.ToString())});
                    f["fields"] = rows;
                } catch (const ScenarioFailure& e) {
                    f["error"] = e.what();
                }
            }
            std::string fields = f.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            if (fields != state.lastFields) {
                state.lastFields = fields;
                server_.SendText(fields, page);
            }
        }
    }

    // Reading it clears it, so that save writes after new input and not every second of an idle
    // session.
    bool recordingChanged() { return std::exchange(recordingChanged_, false); }

private:
    ScenarioRunner& runner_;
    live::Server& server_;
    const ServeArgs& args_;
    size_t maxBytes_;
    live::Recording recording_;
    bool full_ = false, recordingChanged_ = false;
    // Input taken from the server but not yet applied; it holds over what must wait for the next
    // frame.
    std::deque<Incoming> pending_;
    std::map<int, PageState> pages_;
    // For each of the phone's fingers now down, the path of the control it came down on.
    std::map<int, std::string> downOn_;
    // The input field last tapped. It is shared by the pages, as one phone has one focus, so any
    // page can type into it.
    std::string focused_;
    std::vector<std::string> backlog_;
    std::string lastTree_;
    Clock::time_point panelsDue_{};
    bool inputSeen_ = false;
    // At the default 1/60 s a frame, 30 looks are half a second.
    static constexpr int kStillLooks = 30;
    int stillLooks_ = 0;  // looks at the picture since it last changed
    std::vector<uint8_t> lastPixels_;
    int lastW_ = 0, lastH_ = 0;
    std::shared_ptr<const std::vector<uint8_t>> picture_;
    std::string pictureWhyNot_;  // why the screen's picture cannot be encoded, once it could not
};

bool SaveRecording(const std::string& path, const std::string& text, std::string& why) {
    storage::Failure failure;
    // Writes the whole recording each time, replacing the file, so it is a full scenario after
    // each save.
    if (storage::WriteFileAt(path, std::as_bytes(std::span(text.data(), text.size())), storage::Existing::Replace,
                             failure))
        return true;
    why = failure.text();
    return false;
}

live::ServerModule* LoadServer(std::string& why) {
    // Static, so that the library's handle outlives this call: the interface returned, and the
    // server started from it, have their code there.
    static Module module("libretablo_server.so", "retablo_server_module", live::kServerVersion);
    try {
        return &module.Interface<live::ServerModule>();
    } catch (const ModuleError& e) {
        why = e.what();
        return nullptr;
    }
}

bool Loopback(const std::string& host) {
    // Compares text and resolves no names, so "localhost" counts as beyond this machine. It
    // decides only whether Serve prints the notice, not where the server listens.
    return host == "127.0.0.1" || host == "::1" || host.starts_with("127.");
}

int Serve(const ServeArgs& a) {
    std::string why;
    live::ServerConfig config;
    config.host = a.host;
    config.port = a.port;
    // Made before LoadPage, which writes it into the page's files.
    config.token = FreshToken();
    if (!LoadPage(config.files, config.token, why)) {
        std::cerr << "retablo serve: " << why << '\n';
        return 2;
    }
    std::string scenario;
    RunOptions options;
    options.dt = a.dt;
    // --seed wins over a scenario's `seed` line, as in `retablo run`.
    options.seed = a.seed;
    const double speed = Speed();
    std::string capWhy;
    options.maxBytes = MaxScenarioBytes(capWhy);
    // Read before the server starts, so an unreadable scenario ends the command without a port
    // having been opened.
    if (!a.file.empty() && !ReadScenarioFile(a.file, options.maxBytes, scenario, why)) {
        std::cerr << a.file << ": " << why << '\n';
        return 2;
    }
    // Fresh folders unless told, so that a recording replays from the same start.
    std::optional<TemporaryFolder> fresh;
    std::string dataDir = a.data;
    if (dataDir.empty()) {
        fresh = TemporaryFolder::Make("serve", why);
        if (!fresh) {
            std::cerr << "retablo serve: " << why << '\n';
            return 2;
        }
        dataDir = fresh->path();
    }
    live::ServerModule* module = LoadServer(why);
    if (!module) {
        std::cerr << "retablo serve: " << why << '\n';
        return 2;
    }
    std::unique_ptr<live::Server> server = module->Start(config, why);
    if (!server) {
        std::cerr << "retablo serve: " << why << '\n';
        return 2;
    }
    // An IPv6 address needs brackets in a URL, to part its colons from the port's: "::1" is shown
    // as "[::1]".
    const std::string shownHost = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
    // The server's port and not the argument, since --port 0 lets one be picked. std::endl
    // flushes, so a program waiting for this line gets it at once.
    std::cout << "serving http://" << shownHost << ":" << server->port() << "/?token=" << config.token << std::endl;
    if (!Loopback(a.host))
        std::cerr << "retablo serve: listening on " << a.host
                  << ", beyond this machine: anyone who reaches it with the address above can use the app\n";

    // Declared outside the block below, so that the stream the runner writes to is still there
    // when the runner is destroyed.
    TeeBuffer tee(std::cout);
    std::ostream out(&tee);
    int status = 0;
    {
        ScenarioRunner runner(options, out, std::cerr);
        const std::uint64_t seed = a.seed ? *a.seed : FreshSeed();
        // A drawn seed is set here and not in options.seed, which would make it win over a
        // scenario's own `seed` line. The header below writes it ahead of the scenario's lines, so
        // a replay meets both in the same order.
        if (!a.seed) storage::SeedIds(seed);
        Application::SetPersistentDataPath(dataDir);
        CloudMapService::SetFolder(a.cloud);
        if (!a.assets.empty()) Application::SetStreamingAssetsPath(a.assets);
        LiveSession session(runner, *server, a, options.maxBytes);
        live::Recording& rec = session.recording();
        rec.Header("# The session recorded by retablo serve; retablo run replays it.");
        rec.Header("seed " + std::to_string(seed));
        rec.Header("dt " + FormatNumber(a.dt));
        // Applied here and written to the header, so that the session and its replay start from
        // the same screen size, before the scenario's lines can change it.
        const std::string screen = "screen 360 640";
        session.Apply(screen, why);
        rec.Header(screen);
        if (!scenario.empty()) {
            // Status 2 ends the command, while 1, a failed expect, leaves an app that can still be
            // used. The file's lines are copied into the header after the run, so the recording
            // stands without the file.
            const int s = runner.RunText(scenario, a.file);
            if (s == 2) return 2;
            if (s == 1) std::cerr << "retablo serve: " << a.file << " has a failed expect; serving on\n";
            rec.Header("# " + std::filesystem::path(a.file).filename().string() + ":");
            std::istringstream lines(scenario);
            for (std::string line; std::getline(lines, line);) {
                // Under --seed the scenario's own seed did nothing; in the recording it would.
                ScenarioLine words;
                std::string ignored;
                // With --seed 42, the line "seed 7" becomes "# seed 7  (--seed 42 held)", which a
                // replay passes over.
                if (a.seed && SplitLine(line, 0, words, ignored) && !words.words.empty() && words.command() == "seed")
                    line = "# " + line + "  (--seed " + std::to_string(*a.seed) + " held)";
                rec.Header(line);
            }
            rec.Header("# live:");
        }
        try {
            // A scenario may be absent or hold settings alone, so there may be no scene yet; the
            // frames and the pages need one.
            runner.EnsureScene();
        } catch (const ScenarioFailure& f) {
            std::cerr << "retablo serve: " << f.what() << '\n';
            return 2;
        }
        // Taken after the scenario and the scene, whose frames have already been counted: live
        // input is placed from this frame on.
        rec.StartAt(Time::frameCount());

        std::signal(SIGINT, AskStop);
        std::signal(SIGTERM, AskStop);
        // The real time between frame starts: about 16.7 ms at the defaults, and a tenth of that
        // at speed 10.
        const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(a.dt / speed));
        auto next = Clock::now();
        auto saveDue = Clock::now();
        auto save = [&](bool last) {
            // True also when there is nothing to write. The last save skips the change test,
            // because the text depends on the frame count and must cover the idle frames since the
            // last input.
            if (a.record.empty() || (!session.recordingChanged() && !last)) return true;
            std::string whyNot;
            if (SaveRecording(a.record, rec.Text(Time::frameCount()), whyNot)) return true;
            std::cerr << "retablo serve: " << a.record << ": cannot write the recording: " << whyNot << '\n';
            return false;
        };
        while (!stopAsked) {
            // The order matters: input first, so that this frame shows its effect, then the frame,
            // then its lines and picture to the pages.
            session.TakeInput();
            runner.RunFrames(1);
            session.Publish(tee.TakeLines());
            if (Clock::now() >= saveDue) {
                saveDue = Clock::now() + std::chrono::seconds(1);
                // A failed write doesn't stop the session, but the exit status stays 2 even if
                // later saves succeed.
                if (!save(false)) status = 2;
            }
            // The due time advances by whole frames instead of being counted from now, so the time
            // a frame takes to run doesn't slow the pace. A small delay is made up, as sleep_until
            // returns at once for a time already past.
            next += frame;
            const auto now = Clock::now();
            // Far behind (a debugger, a stalled machine): start the pace again rather than race.
            if (now > next + std::chrono::milliseconds(250)) next = now;
            std::this_thread::sleep_until(next);
        }
        session.Publish(tee.TakeLines());
        if (!save(true)) status = 2;
    }
    std::cout.flush();
    return status;
}

// Evaluated for its effect: initialising this constant registers the subcommand before main looks
// for one.
const bool kServe = RegisterSubcommand({"serve", "Run the app live in a browser page, and record what is done there",
    [](CLI::App& sub) -> SubcommandMain {
        // The options below write into this object when the command line is parsed, after this
        // function has returned. The returned function holds the shared pointer, which keeps the
        // object alive until then and for the run.
        auto args = std::make_shared<ServeArgs>();
        auto& a = *args;
        sub.add_option("file", a.file, "Scenario whose lines run first (default: start at the launcher)");
        sub.add_option("--port", a.port, "Port to listen on (default 8765; 0 picks a free one)")->check(CLI::Range(0, 65535));
        sub.add_option("--host", a.host, "Address to listen on (default 127.0.0.1, this machine only)");
        sub.add_option("--dt", a.dt, "Frame duration in seconds (default 1/60)")
            ->check(CLI::Validator(
                [](std::string& text) {
                    double d;
                    // A validator accepts with an empty string and refuses with a message. The
                    // number in d is thrown away, as the option converts the text itself.
                    return CheckDt(text, d);
                },
                "SECONDS"));
        sub.add_option("--record", a.record, "Write the session as a scenario to this file (kept up to date, complete at the end)");
        sub.add_option("--seed", a.seed,
                       "Make every random choice the app shows (map IDs) follow from this number (default: a fresh "
                       "one); the recording starts with it");
        sub.add_option("--data", a.data, "Persistent data folder (default: a fresh temporary one)");
        sub.add_option("--cloud", a.cloud, "Folder of the simulated cloud map service (default: cloud in the data folder)");
        sub.add_option("--assets", a.assets, "Read-only streaming-assets folder (default: the assets shipped with the app)")
            ->check(CLI::ExistingDirectory);
        sub.footer(
            "The first line on standard output is \"serving http://HOST:PORT/?token=TOKEN\": open it in a\n"
            "browser. Every request needs that token, fresh at each start. Ctrl-C stops at the end of the\n"
            "frame and completes the recording. Exit status: 0, or 2 for a bad argument or scenario.");
        return [args] { return Serve(*args); };
    }});

}  // namespace
}  // namespace retablo
