#pragma once
// The engine's log. Formats use numbered placeholders ("{0}"), where a doubled brace is a
// literal brace; flags are written "True" and "False".
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace retablo {

enum class LogLevel { Info, Warning, Error };

namespace detail {
template <class T>
decltype(auto) LogArg(const T& v) {
    if constexpr (std::is_same_v<T, bool>)
        return std::string_view(v ? "True" : "False");
    else
        return (v);
}
}  // namespace detail

// Formats like the app's log formats: "{0}" placeholders, "{{" for a brace, bools as True/False.
template <class... A>
std::string Format(std::string_view format, const A&... args) {
    return fmt::vformat(format, fmt::make_format_args(detail::LogArg(args)...));
}

namespace Debug {
void Log(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

template <class... A>
void LogFormat(std::string_view format, const A&... args) { Log(Format(format, args...)); }
template <class... A>
void LogErrorFormat(std::string_view format, const A&... args) { LogError(Format(format, args...)); }
}  // namespace Debug

// Where log lines go. One listener at a time; the engine installs the timeline's.
using LogListener = std::function<void(LogLevel, std::string_view)>;
// Returns the listener that was installed before.
LogListener SetLogListener(LogListener listener);

// Collects log lines for as long as it lives, then puts the former listener back.
class ScopedLogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    const std::vector<Line>& lines() const { return lines_; }
    int Count(LogLevel level) const;

private:
    std::vector<Line> lines_;
    LogListener previous_;
};

}  // namespace retablo
