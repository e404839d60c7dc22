// The AR commands: an image-target controller reports its target found, lost, loaded or
// unloaded, as the tracker would.
#include "app/Scenario.h"

#include "platform/ar/AR.h"
#include "platform/engine/Registry.h"

namespace retablo {
namespace {

constexpr const char* kUsage = "target found|lost NAME, target loaded|unloaded NAME ok|fail";

std::string CheckTarget(const ScenarioLine& l) {
    if (l.argc() < 1) return std::string("target needs found, lost, loaded or unloaded");
    const std::string& what = l.arg(0);
    if (what == "found" || what == "lost")
        return l.argc() == 2 ? std::string() : "target " + what + " takes one object name";
    if (what == "loaded" || what == "unloaded") {
        if (l.argc() != 3) return "target " + what + " takes an object name and ok or fail";
        if (l.arg(2) != "ok" && l.arg(2) != "fail") return "\"" + l.arg(2) + "\" is neither ok nor fail";
        return std::string();
    }
    return "\"" + what + "\" is not found, lost, loaded or unloaded";
}

void RunTarget(ScenarioRunner&, const ScenarioLine& l) {
    const std::string& what = l.arg(0);
    const std::string& name = l.arg(1);
    GameObject* g = FindObjectWith(name, Registry::Find(typeid(ImageTargetController)));
    if (!g) throw ScenarioFailure(2, "no image-target controller on an object named " + name);
    ImageTargetController& c = *g->GetComponent<ImageTargetController>();
    if (what == "found") c.ReportFound();
    else if (what == "lost") c.ReportLost();
    else if (what == "loaded") c.ReportLoad(l.arg(2) == "ok");
    else c.ReportUnload(l.arg(2) == "ok");
}

const bool kTarget = RegisterCommand({"target", kUsage, CheckTarget, RunTarget});

}  // namespace
}  // namespace retablo
