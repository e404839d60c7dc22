/*
 * Keeps one reset function per service in a table indexed by the Service value. Static
 * initialisers fill it through RegisterReset; ResetServices then walks it in index order and skips
 * empty slots, which MissingResets reports by name.
 */
#include "platform/engine/Reset.h"

#include "platform/engine/Registry.h"

#include <array>
#include <string>

namespace retablo {
namespace {

constexpr size_t kServices = static_cast<size_t>(Service::Count);

// In the order of Service.
constexpr std::string_view kNames[] = {
    "WorkerThread", "MainThread", "Time", "Input", "Screen", "Resources", "Application", "AndroidSystem",
    "Cameras", "ScreenTexture", "Textures", "Art", "Fonts", "Models", "Physics", "VideoFrames", "Video",
    "TrackerMode", "CameraInput", "ArSession", "World", "SparseMapCache", "Cloud", "PropCollection", "MapStore",
    "CameraChecks", "Timeline",
};
// Compares the counts alone, so a new Service also needs its name at the same position in kNames.
static_assert(std::size(kNames) == kServices, "every Service has its name");

using Resets = std::array<void (*)(), kServices>;
// Local to the function so that the table exists, all null, whichever source's initialiser
// registers first.
Resets& Registered() {
    static Resets resets{};
    return resets;
}

}  // namespace

std::string_view ServiceName(Service service) { return kNames[static_cast<size_t>(service)]; }

bool RegisterReset(Service service, void (*reset)()) {
    auto& slot = Registered()[static_cast<size_t>(service)];
    if (slot) StopAtStartUp("two resets are registered for the service " + std::string(ServiceName(service)));
    slot = reset;
    return true;
}

void ResetServices() {
    for (auto* reset : Registered())
        if (reset) reset();
}

std::vector<std::string_view> MissingResets() {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < kServices; ++i)
        if (!Registered()[i]) out.push_back(kNames[i]);
    return out;
}

}  // namespace retablo
