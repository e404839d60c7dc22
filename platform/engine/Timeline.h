#pragma once
// Everything the app says, in the order it happens: log lines, popups, scene loads and
// addresses handed to the platform. The scenario runner prints it and checks against it.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

// Note is a scenario's own narration (the `note` command), never the app's.
enum class TimelineKind { Log, Warning, Error, Popup, Scene, Url, Note };

struct TimelineEvent {
    long frame = 0;
    double time = 0;
    TimelineKind kind = TimelineKind::Log;
    std::string text;
    double seconds = 0;  // a popup's display time
};

class Timeline {
public:
    static void Write(TimelineKind kind, std::string_view text, double seconds = 0);
    // Where lines are printed as they happen; none by default.
    static void SetOutput(std::ostream* out, bool json);
    // Events since the start or the last Clear.
    static const std::vector<TimelineEvent>& Seen();
    static void Clear();
    static std::string FormatText(const TimelineEvent& e);
    static std::string FormatJson(const TimelineEvent& e);
    // Routes the engine's log into the timeline.
    static void CaptureLog();
    static void Reset();
};

std::string_view KindName(TimelineKind kind);
// Line breaks and tabs written as \n and \t, so every event stays on one line, every other
// control character (C0, DEL, C1) as \u00XX, so no text can steer the terminal, and a
// backslash as \\, so that the escapes read one way only.
std::string EscapeLine(std::string_view text);

}  // namespace retablo
