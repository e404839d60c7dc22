/*
 * Stamps each event with the current frame and game time, prints it at once if an output is set,
 * and appends it to the list Seen returns. Log lines come in through the listener that CaptureLog
 * sets. Output, format and list share one static State: Reset drops all three, Clear only the
 * list.
 */
#include "platform/engine/Timeline.h"

#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Time.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace retablo {
namespace {
struct State {
    std::ostream* out = nullptr;
    bool json = false;
    std::vector<TimelineEvent> seen;
};
State& S() {
    static State s;
    return s;
}
const bool kTimelineResets = RegisterReset(Service::Timeline, &Timeline::Reset);
}  // namespace

std::string_view KindName(TimelineKind kind) {
    switch (kind) {
        case TimelineKind::Log: return "log";
        case TimelineKind::Warning: return "warning";
        case TimelineKind::Error: return "error";
        case TimelineKind::Popup: return "popup";
        case TimelineKind::Scene: return "scene";
        case TimelineKind::Url: return "url";
        case TimelineKind::Note: return "note";
    }
    // Reached only by a value outside the enum, as the switch covers every kind.
    return "log";
}

std::string EscapeLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed a byte such as 0xC3 would be negative and pass
        // the test for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            // Doubled, so that a name holding a backslash and an n never reads as a line break.
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            // Any other control character could steer the terminal (ESC starts its sequences).
            out += fmt::format("\\u{:04x}", c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls, in UTF-8.
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Timeline::Write(TimelineKind kind, std::string_view text, double seconds) {
    TimelineEvent e{Time::frameCount(), Time::time(), kind, std::string(text), seconds};
    if (S().out) *S().out << (S().json ? FormatJson(e) : FormatText(e)) << '\n' << std::flush;
    // Moved only after printing, which still reads the event.
    S().seen.push_back(std::move(e));
}

void Timeline::SetOutput(std::ostream* out, bool json) {
    S().out = out;
    S().json = json;
}

// Refers to the live list, so a later Write can invalidate iterators into it.
const std::vector<TimelineEvent>& Timeline::Seen() { return S().seen; }
void Timeline::Clear() { S().seen.clear(); }

std::string Timeline::FormatText(const TimelineEvent& e) {
    std::string kind(KindName(e.kind));
    if (e.kind == TimelineKind::Popup) kind = fmt::format("popup {}s", e.seconds);
    return fmt::format("[{} {:.3f}] {}: {}", e.frame, e.time, kind, EscapeLine(e.text));
}

std::string Timeline::FormatJson(const TimelineEvent& e) {
    nlohmann::ordered_json j;
    j["frame"] = e.frame;
    // Rounded to milliseconds: 1.23456 is written as 1.235.
    j["time"] = std::round(e.time * 1000.0) / 1000.0;
    j["kind"] = KindName(e.kind);
    j["text"] = e.text;
    if (e.kind == TimelineKind::Popup) j["seconds"] = e.seconds;
    // The -1 keeps the object on one line; with replace, invalid UTF-8 becomes U+FFFD, where the
    // default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Timeline::CaptureLog() {
    SetLogListener([](LogLevel level, std::string_view text) {
        // Indexed by the level's value, so this order must match LogLevel's.
        static constexpr TimelineKind kinds[] = {TimelineKind::Log, TimelineKind::Warning, TimelineKind::Error};
        Write(kinds[static_cast<int>(level)], text);
    });
}

void Timeline::Reset() {
    S().seen.clear();
    S().out = nullptr;
    S().json = false;
}

}  // namespace retablo
