// The simulated world's commands: the surroundings, extra feature points and the phone's
// camera pose. World files are read when the scenario is checked, so a bad one stops the
// run before any frame.
#include "app/Scenario.h"

#include "platform/ar/World.h"

namespace retablo {
namespace {

std::string Numbers(const ScenarioLine& l, size_t from, std::vector<float>& out) {
    out.clear();
    for (size_t i = from; i < l.argc(); ++i) {
        double d;
        if (!ParseNumber(l.arg(i), d)) return "\"" + l.arg(i) + "\" is not a number";
        if (std::abs(d) > 1e30) return "\"" + l.arg(i) + "\" is out of range";
        out.push_back(static_cast<float>(d));
    }
    return "";
}

Checked CheckWorld(const ScenarioLine& l) {
    if (l.argc() != 1) return "world takes room, empty or a world file";
    const std::string& what = l.arg(0);
    if (what != "room" && what != "empty") {
        World probe;
        std::string why;
        if (!probe.LoadFile(what, why)) return what + ": " + why;
    }
    return [what](ScenarioRunner&) {
        World& w = World::Current();
        if (what == "room") {
            w.LoadRoom();
        } else if (what == "empty") {
            w.Clear();
        } else {
            std::string why;
            if (!w.LoadFile(what, why)) throw ScenarioFailure(2, what + ": " + why);
        }
    };
}

Checked CheckPoints(const ScenarioLine& l) {
    std::vector<float> v;
    if (l.argc() == 0 || l.argc() % 3 != 0) return "points takes X Y Z for each point";
    if (auto e = Numbers(l, 0, v); !e.empty()) return e;
    return [v](ScenarioRunner&) {
        World& w = World::Current();
        for (size_t i = 0; i + 2 < v.size(); i += 3) w.points.push_back({v[i], v[i + 1], v[i + 2]});
    };
}

Checked CheckDevice(const ScenarioLine& l) {
    std::vector<float> v;
    if (l.argc() != 3 && l.argc() != 6) return "device takes X Y Z, then YAW PITCH ROLL if wanted";
    if (auto e = Numbers(l, 0, v); !e.empty()) return e;
    v.resize(6, 0.f);
    return [v](ScenarioRunner&) { World::Current().SetDevicePose({v[0], v[1], v[2]}, v[3], v[4], v[5]); };
}

const bool kWorld = RegisterCommand({"world", "world room|empty|FILE", CheckWorld, true});
const bool kPoints = RegisterCommand({"points", "points X Y Z [X Y Z ...]", CheckPoints, true});
const bool kDevice = RegisterCommand({"device", "device X Y Z [YAW PITCH ROLL]", CheckDevice, true});

}  // namespace
}  // namespace retablo
