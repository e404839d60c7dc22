// The AR commands: an image-target controller reports its target found, lost, loaded or
// unloaded, as the tracker would.
#include "app/CameraCommands.h"
#include "app/Scenario.h"

#include "platform/ar/AR.h"
#include "platform/engine/Registry.h"

namespace retablo {
namespace {

// Lets a scenario stand in for the tracker by driving an image-target controller directly. The
// line is examined first: the keyword picks a report, and the report decides how many words must
// follow and whether ok or fail is read. What passes becomes an action that holds the report, the
// flag and the object name. The controller itself is looked up when that action runs, because it
// depends on the objects present at that moment.
constexpr const char* kUsage = "target found|lost NAME, target loaded|unloaded NAME ok|fail";

enum class TargetReport { Found, Lost, Loaded, Unloaded };
constexpr Keyword<TargetReport> kReports[] = {{"found", TargetReport::Found},
                                              {"lost", TargetReport::Lost},
                                              {"loaded", TargetReport::Loaded},
                                              {"unloaded", TargetReport::Unloaded}};
constexpr Keyword<bool> kOkFail[] = {{"ok", true}, {"fail", false}};

Checked CheckTarget(const ScenarioLine& l) {
    if (l.argc() < 1) return "target needs found, lost, loaded or unloaded";
    const std::string& what = l.arg(0);
    TargetReport report;
    if (!ReadKeyword(what, kReports, report)) return "\"" + what + "\" is not found, lost, loaded or unloaded";
    // Found and lost carry no result, so this stays true and goes unread for them; loaded and
    // unloaded overwrite it from their third word.
    bool ok = true;
    if (report == TargetReport::Found || report == TargetReport::Lost) {
        // The answer depends on the tracker lines checked before this one, so line order matters.
        // Loaded and unloaded skip this test and are accepted under either tracker.
        if (RealTrackerWhileChecking())
            return "target " + what + " is for a scripted tracker: under tracker real, the tracker finds targets";
        if (l.argc() != 2) return "target " + what + " takes one object name";
    } else {
        if (l.argc() != 3) return "target " + what + " takes an object name and ok or fail";
        if (!ReadKeyword(l.arg(2), kOkFail, ok)) return "\"" + l.arg(2) + "\" is neither ok nor fail";
    }
    ObjectName name;
    std::string why;
    if (!ObjectName::Read(l.arg(1), name, why)) return why;
    return [report, ok, name](ScenarioRunner&) {
        const ClassInfo* cls = Registry::Find(typeid(ImageTargetController));
        // An unregistered class leaves cls null, which ends in the same failure as an object
        // without the controller.
        auto* found = cls ? dynamic_cast<ImageTargetController*>(name.FindComponent({cls})) : nullptr;
        if (!found)
            throw ScenarioFailure(2, "no image-target controller on an object named " + name.text() +
                                         name.Suggestion([cls](GameObject& g) { return cls && ComponentOn(g, *cls); }));
        ImageTargetController& c = *found;
        switch (report) {
            case TargetReport::Found: c.ReportFound(); break;
            case TargetReport::Lost: c.ReportLost(); break;
            case TargetReport::Loaded: c.ReportLoad(ok); break;
            case TargetReport::Unloaded: c.ReportUnload(ok); break;
        }
    };
}

const bool kTarget = RegisterCommand({"target", kUsage, CheckTarget});

}  // namespace
}  // namespace retablo
