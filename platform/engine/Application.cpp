/*
 * Keeps one process-wide record of paths, platform and clock that the static accessors read and
 * the setters overwrite. Each path is worked out on first read unless one was set before. The
 * clock holds whatever was last set and does not advance by itself, and opening an address only
 * writes it to the timeline.
 */
#include "platform/engine/Application.h"

#include "platform/engine/Reset.h"
#include "platform/engine/Timeline.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace retablo {
namespace {
struct State {
    std::string persistent;
    // A separate flag lets an empty path that was set on purpose count as set.
    bool persistentSet = false;
    std::string streaming;
    bool streamingSet = false;
    RuntimePlatform platform = RuntimePlatform::Linux;
    int sdk = 0;
    DateTime clock;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

const std::string& Application::persistentDataPath() {
    if (!S().persistentSet) {
        S().persistent = DefaultPersistentDataPath();
        S().persistentSet = true;
    }
    // The reference points into the shared state, so a later set or reset changes what the caller
    // sees.
    return S().persistent;
}
void Application::SetPersistentDataPath(std::string path) {
    S().persistent = std::move(path);
    S().persistentSet = true;
}
std::string Application::DefaultPersistentDataPath() {
    // An empty variable counts as unset; with neither variable, the result is relative to the
    // working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/retablo";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/retablo";
    return ".retablo";
}

const std::string& Application::streamingAssetsPath() {
    if (!S().streamingSet) {
        S().streaming = DefaultStreamingAssetsPath();
        S().streamingSet = true;
    }
    return S().streaming;
}
void Application::SetStreamingAssetsPath(std::string path) {
    S().streaming = std::move(path);
    S().streamingSet = true;
}
std::string Application::DefaultStreamingAssetsPath() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    const fs::path dir = error ? fs::current_path(error) : program.parent_path();
    const fs::path installed = dir.parent_path() / "share" / "retablo" / "assets";
    // From /opt/x/bin/app, /opt/x/share/retablo/assets is chosen only when it exists and
    // /opt/x/bin/assets does not. The error argument keeps a failed check from throwing.
    if (!fs::is_directory(dir / "assets", error) && fs::is_directory(installed, error)) return installed.string();
    return (dir / "assets").string();
}

RuntimePlatform Application::platform() { return S().platform; }
bool Application::isEditor() { return S().platform == RuntimePlatform::Editor; }
int Application::androidSdkLevel() { return S().platform == RuntimePlatform::Android ? S().sdk : 0; }
void Application::SetPlatform(RuntimePlatform platform, int sdk) {
    S().platform = platform;
    S().sdk = sdk;
}
RuntimePlatform Application::ParsePlatform(std::string_view name, bool& ok) {
    ok = true;
    if (name == "android") return RuntimePlatform::Android;
    if (name == "editor") return RuntimePlatform::Editor;
    if (name == "windows") return RuntimePlatform::Windows;
    if (name == "osx") return RuntimePlatform::OSX;
    if (name == "linux") return RuntimePlatform::Linux;
    // Linux is also a valid answer, so only ok tells an unknown name apart.
    ok = false;
    return RuntimePlatform::Linux;
}

void Application::OpenURL(std::string_view url) { Timeline::Write(TimelineKind::Url, url); }

DateTime Application::Now() { return S().clock; }
void Application::SetClock(DateTime local) { S().clock = local; }

// Clears the set flags too, so the default paths are worked out again on next read.
void Application::Reset() { S() = State{}; }

namespace {
const bool kApplicationResets = RegisterReset(Service::Application, &Application::Reset);
}  // namespace

}  // namespace retablo
