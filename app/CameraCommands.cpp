// The camera commands: where the phone's camera frames come from (the simulated world, a
// picture, a folder of pictures or a video), the camera's intrinsics, and who finds image
// targets (scenario lines, or the real tracker on those frames). Files are opened when the
// scenario is checked, so one that cannot be read stops the run before any frame.
#include "app/CameraCommands.h"

#include "app/Scenario.h"
#include "platform/ar/AR.h"
#include "platform/ar/CameraInput.h"
#include "platform/engine/Reset.h"

#include <cmath>

namespace retablo {
namespace {

constexpr const char* kCameraUsage = "camera FILE|DIR|VIDEO, camera sim, camera intrinsics FX FY CX CY";
constexpr const char* kTrackerUsage = "tracker real|scripted";

bool& RealWhileChecking() {
    static bool real = false;
    return real;
}
void ResetChecking() { RealWhileChecking() = false; }
const bool kCameraCommandsResets = RegisterReset(Service::CameraChecks, &ResetChecking);

Checked CheckCamera(const ScenarioLine& l) {
    if (l.argc() < 1) return std::string("camera takes a picture, a folder, a video, sim or intrinsics");
    const std::string& what = l.arg(0);
    if (what == "sim" && !l.words[1].quoted) {
        if (l.argc() != 1) return "camera sim takes nothing more";
        return [](ScenarioRunner&) { CameraInput::UseSimulated(); };
    }
    if (what == "intrinsics" && !l.words[1].quoted) {
        if (l.argc() != 5) return "camera intrinsics takes FX FY CX CY, in pixels";
        double v[4];
        for (int i = 0; i < 4; ++i) {
            if (!ParseNumber(l.arg(size_t(i) + 1), v[i]) || !std::isfinite(v[i]) || std::abs(v[i]) > 1e9)
                return "\"" + l.arg(size_t(i) + 1) + "\" is not a number of pixels";
        }
        if (v[0] <= 0 || v[1] <= 0) return "camera intrinsics: FX and FY must be above 0";
        const vision::Intrinsics k{v[0], v[1], v[2], v[3]};
        return [k](ScenarioRunner&) { CameraInput::SetIntrinsics(k); };
    }
    if (l.argc() != 1) return "camera takes one picture, folder or video (quote a name with spaces)";
    CameraInput::Source source;
    std::string why;
    if (!CameraInput::Open(what, source, why)) return what + ": " + why;
    return [source = std::move(source)](ScenarioRunner&) { CameraInput::Use(source); };
}

Checked CheckTracker(const ScenarioLine& l) {
    if (auto e = Count(l, 1, 1); !e.empty()) return e;
    static constexpr Keyword<TrackerMode> kModes[] = {{"real", TrackerMode::Real}, {"scripted", TrackerMode::Scripted}};
    TrackerMode mode;
    if (!ReadKeyword(l.arg(0), kModes, mode)) return "\"" + l.arg(0) + "\" is neither real nor scripted";
    RealWhileChecking() = mode == TrackerMode::Real;
    return [mode](ScenarioRunner&) { ImageTracker::SetMode(mode); };
}

const bool kCamera = RegisterCommand({"camera", kCameraUsage, CheckCamera, true});
const bool kTracker = RegisterCommand({"tracker", kTrackerUsage, CheckTracker, true});

}  // namespace

bool RealTrackerWhileChecking() { return RealWhileChecking(); }

}  // namespace retablo
