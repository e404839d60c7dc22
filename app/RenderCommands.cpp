// Pictures of the screen: `shot FILE [WIDTH HEIGHT]` writes the main camera's current frame
// as PNG or, for a name ending in .jpg or .jpeg, JPEG; scaled when a size is given.
#include "app/Scenario.h"

#include "platform/engine/Module.h"
#include "platform/render/Picture.h"
#include "platform/render/ScreenShot.h"

namespace retablo {
namespace {

constexpr long long kMaxPictureSide = 16384;

Checked CheckShot(const ScenarioLine& l) {
    if (auto e = Count(l, 1, 3); !e.empty()) return e;
    if (l.argc() == 2) return "shot takes a file name, or a file name, a width and a height";
    if (l.arg(0).empty()) return "shot needs a file name";
    const std::string file = l.OutputPath(l.arg(0));
    PictureFormat format;
    std::string why;
    if (!PictureFormatFor(file, format, why)) return why;
    long long size[2] = {0, 0};
    for (size_t i = 1; i < l.argc(); ++i) {
        const Reading read = ReadInteger(l.arg(i), 1, kMaxPictureSide, size[i - 1]);
        if (read == Reading::NotANumber) return "\"" + l.arg(i) + "\" is not a size in pixels";
        if (read == Reading::OutOfRange)
            return "\"" + l.arg(i) + "\" is out of range: a size in pixels from 1 to " + std::to_string(kMaxPictureSide);
    }
    return [file, format, w = static_cast<int>(size[0]), h = static_cast<int>(size[1])](ScenarioRunner&) {
        std::string why;
        try {
            if (SaveScreenShot(file, ScreenShot(format, w, h), why)) return;
        } catch (const ModuleError& e) {  // no encoder
            why = e.what();
        }
        throw ScenarioFailure(2, file + ": cannot write the picture: " + why);
    };
}

const bool kShot = RegisterCommand({"shot", "shot FILE [WIDTH HEIGHT]", CheckShot});

}  // namespace
}  // namespace retablo
