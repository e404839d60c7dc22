/*
 * Passes each log line to the one installed listener, which writes to standard error until
 * SetLogListener replaces it. A ScopedLogCapture swaps itself in and later puts the former
 * listener back, so nested captures must end in the reverse order of their making.
 */
#include "platform/engine/Log.h"

#include <algorithm>
#include <iostream>

namespace retablo {
namespace {
LogListener& Listener() {
    // Built on first use, so a line logged during static initialization already finds its
    // listener.
    static LogListener listener = [](LogLevel level, std::string_view text) {
        static constexpr std::string_view kinds[] = {"log", "warning", "error"};
        std::cerr << kinds[static_cast<int>(level)] << ": " << text << '\n';
    };
    return listener;
}
void Emit(LogLevel level, std::string_view text) {
    // With an empty listener installed, the line is dropped.
    if (Listener()) Listener()(level, text);
}
}  // namespace

namespace Debug {
void Log(std::string_view text) { Emit(LogLevel::Info, text); }
void LogWarning(std::string_view text) { Emit(LogLevel::Warning, text); }
void LogError(std::string_view text) { Emit(LogLevel::Error, text); }
}  // namespace Debug

LogListener SetLogListener(LogListener listener) {
    LogListener previous = std::move(Listener());
    Listener() = std::move(listener);
    return previous;
}

ScopedLogCapture::ScopedLogCapture() {
    // The listener holds this object's address, so it must not stay installed once the object is
    // gone.
    previous_ = SetLogListener([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}
ScopedLogCapture::~ScopedLogCapture() { SetLogListener(std::move(previous_)); }

int ScopedLogCapture::Count(LogLevel level) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [level](const Line& l) { return l.level == level; }));
}

}  // namespace retablo
