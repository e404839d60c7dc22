// The simulated world's commands: the surroundings, extra feature points, the phone's
// camera pose, its tracking hardware, forced localizations and the cloud map service.
// World files are read once, when the scenario is checked, so a bad one stops the run
// before any frame.
#include "app/Scenario.h"

#include "platform/ar/CloudMaps.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/ar/World.h"
#include "platform/engine/Registry.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <tuple>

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

// One parsed copy per world file, shared by every line that names it while any of them
// lives: a file of a million points is held once, however many lines load it. A file is
// known by its device, inode, size and change time, so an edited file is read again.
std::shared_ptr<const World> ReadWorld(const std::string& path, std::string& why) {
    using Key = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;
    static std::map<Key, std::weak_ptr<const World>> read;
    struct stat st {};
    const bool known = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const Key key{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (known)
        if (auto it = read.find(key); it != read.end())
            if (auto world = it->second.lock()) return world;
    auto world = std::make_shared<World>();
    if (!world->LoadFile(path, why)) return nullptr;
    std::erase_if(read, [](const auto& entry) { return entry.second.expired(); });
    if (known) read[key] = world;
    return world;
}

Checked CheckWorld(const ScenarioLine& l) {
    if (l.argc() != 1) return "world takes room, empty or a world file";
    const std::string& what = l.arg(0);
    if (what == "room") return [](ScenarioRunner&) { World::Current().LoadRoom(); };
    if (what == "empty") return [](ScenarioRunner&) { World::Current().Clear(); };
    // The file is read once, here, so the run uses what was checked even if the file
    // changes or goes meanwhile.
    std::string why;
    std::shared_ptr<const World> read = ReadWorld(l.FilePath(what), why);
    if (!read) return what + ": " + why;
    return [read](ScenarioRunner&) {
        World& w = World::Current();
        w.points = read->points;
        w.surfaces = read->surfaces;
        w.targets = read->targets;
    };
}

Checked CheckPoints(const ScenarioLine& l) {
    std::vector<float> v;
    if (l.argc() == 0 || l.argc() % 3 != 0) return "points takes X Y Z for each point";
    if (auto e = Numbers(l, 0, v); !e.empty()) return e;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) > World::kMaxExtent)
            return fmt::format("\"{}\" is beyond the world's bound of {} m from the origin", l.arg(i), World::kMaxExtent);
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

// ---- The AR layer's hardware and system ----

constexpr const char* kArUsage =
    "ar tracking NotTracking|Limited|Tracking, ar device none|Builtin|AndroidService|AppleService, ar frames on|off";

Checked CheckAr(const ScenarioLine& l) {
    if (l.argc() != 2) return "ar takes tracking, device or frames and a value";
    const std::string &what = l.arg(0), &value = l.arg(1);
    if (what == "tracking") {
        MotionTrackingStatus status;
        if (!ParseName(value, status)) return "\"" + value + "\" is not NotTracking, Limited or Tracking";
        return [status](ScenarioRunner&) { ARSimulation::Current().trackingStatus = status; };
    }
    if (what == "device") {
        std::optional<MotionTrackerDeviceType> type;
        MotionTrackerDeviceType t;
        if (ParseName(value, t)) type = t;
        else if (value != "none") return "\"" + value + "\" is not none, Builtin, AndroidService or AppleService";
        return [type](ScenarioRunner&) { ARSimulation::Current().deviceType = type; };
    }
    if (what == "frames") {
        if (value != "on" && value != "off") return "\"" + value + "\" is neither on nor off";
        return [on = value == "on"](ScenarioRunner&) { ARSimulation::Current().cameraFrames = on; };
    }
    return "\"" + what + "\" is not tracking, device or frames";
}

// The first working worker; a scene's inactive template of one (the map tool clones its AR
// session from one) counts only when there is no other.
SparseMapWorker& TheWorker() {
    SparseMapWorker* first = nullptr;
    for (GameObject* r : Engine::Instance().Roots())
        for (SparseMapWorker* w : r->GetComponentsInChildren<SparseMapWorker>(true)) {
            if (w->gameObject().destroyPending()) continue;
            if (w->isActiveAndEnabled()) return *w;
            if (!first) first = w;
        }
    if (!first) throw ScenarioFailure(2, "no sparse-map worker in the loaded scenes");
    return *first;
}

Checked CheckLocalize(const ScenarioLine& l) {
    if (l.argc() == 1 && l.arg(0) == "none") return [](ScenarioRunner&) { TheWorker().LocalizeNone(); };
    if (l.argc() != 1 && l.argc() != 4 && l.argc() != 5) return "localize takes a map ID, then X Y Z and YAW if wanted";
    std::vector<float> v;
    if (auto e = Numbers(l, 1, v); !e.empty()) return e;
    v.resize(4, 0.f);
    return [id = l.arg(0), v](ScenarioRunner&) {
        if (!TheWorker().Localize(id, {v[0], v[1], v[2]}, v[3]))
            throw ScenarioFailure(2, "the sparse-map worker has no opened map " + id + " (by ID, or one by that name)");
    };
}

// ---- The cloud map service ----

Checked CheckCloud(const ScenarioLine& l) {
    if (l.argc() < 1) return "cloud needs delay, reject, raise or fail-load";
    const std::string& what = l.arg(0);
    const std::string text = l.RestFrom(1);
    if (what == "delay") {
        double d;
        if (l.argc() != 2) return "cloud delay takes a number of seconds";
        if (!ParseNumber(l.arg(1), d) || d < 0 || d > 1e9) return "\"" + l.arg(1) + "\" is not a number of seconds, 0 or more";
        return [d](ScenarioRunner&) { CloudMapService::SetDelay(d); };
    }
    if (what == "reject") return [text](ScenarioRunner&) { CloudMapService::RejectNextUpload(text); };
    if (what == "raise") {
        if (l.argc() < 2) return "cloud raise needs the error's message";
        return [text](ScenarioRunner&) { CloudMapService::RaiseOnNextUpload(text); };
    }
    if (what == "fail-load") return [text](ScenarioRunner&) { CloudMapService::FailNextDownload(text); };
    return "\"" + what + "\" is not delay, reject, raise or fail-load";
}

const bool kAr = RegisterCommand({"ar", kArUsage, CheckAr, true});
const bool kLocalize = RegisterCommand({"localize", "localize ID|NAME [X Y Z [YAW]], localize none", CheckLocalize});
const bool kCloud = RegisterCommand(
    {"cloud", "cloud delay SECONDS, cloud reject [TEXT], cloud raise TEXT, cloud fail-load [TEXT]", CheckCloud, true});

const bool kWorld = RegisterCommand({"world", "world room|empty|FILE", CheckWorld, true});
const bool kPoints = RegisterCommand({"points", "points X Y Z [X Y Z ...]", CheckPoints, true});
const bool kDevice = RegisterCommand({"device", "device X Y Z [YAW PITCH ROLL]", CheckDevice, true});

}  // namespace
}  // namespace retablo
