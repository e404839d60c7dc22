// Pictures of the screen: `shot FILE` writes the main camera's current frame as a PNG.
#include "app/Scenario.h"

#include "platform/render/Png.h"
#include "platform/render/ScreenShot.h"

namespace retablo {
namespace {

Checked CheckShot(const ScenarioLine& l) {
    if (auto e = Count(l, 1, 1); !e.empty()) return e;
    const std::string file = l.arg(0);
    if (file.empty()) return "shot needs a file name";
    return [file](ScenarioRunner&) {
        std::string why;
        if (!WriteFileReplacing(file, ScreenShotPng(), why))
            throw ScenarioFailure(2, file + ": cannot write the picture: " + why);
    };
}

const bool kShot = RegisterCommand({"shot", "shot FILE", CheckShot});

}  // namespace
}  // namespace retablo
