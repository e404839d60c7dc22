#pragma once
// One reset for every service that keeps state between frames. The services are declared
// once, below, in the order they are made fresh in (as the frame declares the order services
// step in); each gives, once and under its name, how it returns to its state at start-up,
// from a static initialiser:
//
//     const bool kInputResets = RegisterReset(Service::Input, &Input::Reset);
//
// (named for its file: a build may compile several of a library's sources as one unit).
// Engine::Reset runs them all, in the declared order (the scenario runner calls it between
// runs, tests before and after each test). A service that registers twice stops the
// program at start-up; one declared and never registered is named by MissingResets, which
// a program that links every library (the app, the tests) finds empty.
#include <string_view>
#include <vector>

namespace retablo {

// In reset order.
enum class Service {
    // Work off the main thread settles first, so that nothing is handed over after the
    // handoff is fresh.
    WorkerThread,
    MainThread,
    Time,
    Input,
    Screen,
    Resources,
    Application,
    AndroidSystem,
    // The renderer and what it reads.
    Cameras,
    ScreenTexture,
    Textures,
    Art,
    Fonts,
    Models,
    Physics,
    // Media.
    VideoFrames,
    Video,
    // The AR services.
    TrackerMode,
    CameraInput,
    ArSession,
    World,
    SparseMapCache,
    Cloud,
    // The app's own class-wide state.
    PropCollection,
    MapStore,
    CameraChecks,
    // Last, so that nothing a reset logs reaches the next run.
    Timeline,
    Count  // not a service: how many there are
};

// The service's name, as MissingResets gives it.
std::string_view ServiceName(Service service);
bool RegisterReset(Service service, void (*reset)());
// Runs every registered reset, in the declared order.
void ResetServices();
// The declared services without a registered reset in this program.
std::vector<std::string_view> MissingResets();

}  // namespace retablo
