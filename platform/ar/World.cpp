#include "platform/ar/World.h"

#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace retablo {
namespace {

using nlohmann::json;

// A world file larger than this is refused before it is read.
constexpr std::uintmax_t kMaxWorldFileBytes = 256u << 20;

// splitmix64: a fixed sequence, so the room is the same on every machine and every run.
struct Sequence {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [lo, hi).
    float Uniform(float lo, float hi) {
        const double u = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
        return static_cast<float>(lo + (hi - lo) * u);
    }
};

void Scatter(std::vector<glm::vec3>& out, Sequence& seq, int n, glm::vec3 lo, glm::vec3 hi) {
    for (int i = 0; i < n; ++i) out.push_back({seq.Uniform(lo.x, hi.x), seq.Uniform(lo.y, hi.y), seq.Uniform(lo.z, hi.z)});
}

// Entry and exit of the line p + t d through the box, or false when it misses.
bool Slabs(const glm::vec3& p, const glm::vec3& d, const glm::vec3& lo, const glm::vec3& hi, float& tin, float& tout) {
    tin = -std::numeric_limits<float>::infinity();
    tout = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (std::abs(d[a]) < 1e-12f) {
            if (p[a] < lo[a] || p[a] > hi[a]) return false;
            continue;
        }
        float t0 = (lo[a] - p[a]) / d[a], t1 = (hi[a] - p[a]) / d[a];
        if (t0 > t1) std::swap(t0, t1);
        tin = std::max(tin, t0);
        tout = std::min(tout, t1);
        if (tin > tout) return false;
    }
    return true;
}

bool ReadFloats(const json& j, size_t n, float* out, const std::string& where, std::string& why) {
    if (!j.is_array() || j.size() != n) {
        why = where + ": expected an array of " + std::to_string(n) + " numbers";
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) {
            why = where + "[" + std::to_string(i) + "]: expected a number";
            return false;
        }
        const double d = j[i].get<double>();
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) {
            why = where + "[" + std::to_string(i) + "]: the number is out of range";
            return false;
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}

bool OnlyKeys(const json& j, std::initializer_list<std::string_view> keys, const std::string& where, std::string& why) {
    if (!j.is_object()) {
        why = where + ": expected an object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) {
            why = where + ": unknown key \"" + it.key() + "\"";
            return false;
        }
    return true;
}

bool ReadName(const json& j, const std::string& where, std::string& out, std::string& why) {
    if (!j.contains("name")) return true;
    if (!j["name"].is_string()) {
        why = where + ".name: expected a text";
        return false;
    }
    out = j["name"].get<std::string>();
    return true;
}

bool ParseJson(const json& root, World& w, std::string& why) {
    if (!OnlyKeys(root, {"points", "boxes", "targets"}, "the world", why)) return false;
    if (root.contains("points")) {
        const json& pts = root["points"];
        if (!pts.is_array()) {
            why = "points: expected an array of [x, y, z]";
            return false;
        }
        w.points.reserve(pts.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            glm::vec3 p;
            if (!ReadFloats(pts[i], 3, &p.x, "points[" + std::to_string(i) + "]", why)) return false;
            w.points.push_back(p);
        }
    }
    if (root.contains("boxes")) {
        const json& boxes = root["boxes"];
        if (!boxes.is_array()) {
            why = "boxes: expected an array of boxes";
            return false;
        }
        for (size_t i = 0; i < boxes.size(); ++i) {
            const std::string where = "boxes[" + std::to_string(i) + "]";
            const json& b = boxes[i];
            if (!OnlyKeys(b, {"name", "min", "max", "color"}, where, why)) return false;
            WorldSurface s;
            if (!ReadName(b, where, s.name, why)) return false;
            if (!b.contains("min") || !b.contains("max")) {
                why = where + ": a box needs min and max";
                return false;
            }
            if (!ReadFloats(b["min"], 3, &s.min.x, where + ".min", why)) return false;
            if (!ReadFloats(b["max"], 3, &s.max.x, where + ".max", why)) return false;
            if (s.min.x > s.max.x || s.min.y > s.max.y || s.min.z > s.max.z) {
                why = where + ": min must not exceed max on any axis";
                return false;
            }
            if (b.contains("color")) {
                float c[4];
                if (!ReadFloats(b["color"], 4, c, where + ".color", why)) return false;
                for (float v : c)
                    if (v < 0 || v > 1) {
                        why = where + ".color: each part must be from 0 to 1";
                        return false;
                    }
                s.color = {c[0], c[1], c[2], c[3]};
            }
            w.surfaces.push_back(std::move(s));
        }
    }
    if (root.contains("targets")) {
        const json& targets = root["targets"];
        if (!targets.is_array()) {
            why = "targets: expected an array of image targets";
            return false;
        }
        for (size_t i = 0; i < targets.size(); ++i) {
            const std::string where = "targets[" + std::to_string(i) + "]";
            const json& t = targets[i];
            if (!OnlyKeys(t, {"name", "position", "rotation", "size"}, where, why)) return false;
            WorldImageTarget target;
            if (!ReadName(t, where, target.name, why)) return false;
            if (target.name.empty()) {
                why = where + ": an image target needs a name";
                return false;
            }
            if (t.contains("position") && !ReadFloats(t["position"], 3, &target.position.x, where + ".position", why))
                return false;
            if (t.contains("rotation")) {
                float q[4];
                if (!ReadFloats(t["rotation"], 4, q, where + ".rotation", why)) return false;
                glm::quat r(q[3], q[0], q[1], q[2]);
                const float len = glm::length(r);
                if (!(len > 1e-6f)) {
                    why = where + ".rotation: a rotation cannot be all zeros";
                    return false;
                }
                target.rotation = r / len;
            }
            if (!t.contains("size")) {
                why = where + ": an image target needs its printed size [width, height]";
                return false;
            }
            if (!ReadFloats(t["size"], 2, &target.size.x, where + ".size", why)) return false;
            if (!(target.size.x > 0 && target.size.y > 0)) {
                why = where + ".size: width and height must be more than 0";
                return false;
            }
            w.targets.push_back(std::move(target));
        }
    }
    return true;
}

const bool kResets = RegisterReset(&World::Reset);

}  // namespace

glm::quat DeviceRotation(float yaw, float pitch, float roll) { return EulerToQuat({pitch, yaw, roll}); }

bool WorldView::InFrustum(const glm::vec3& p) const {
    const glm::vec3 local = glm::inverse(rotation) * (p - position);
    if (local.z < nearClip || local.z > farClip) return false;
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    return std::abs(local.y) <= local.z * tanHalf && std::abs(local.x) <= local.z * tanHalf * aspect;
}

glm::vec3 WorldView::RayDirection(const glm::vec2& pointInView) const {
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 local{(2 * pointInView.x - 1) * tanHalf * aspect, (2 * pointInView.y - 1) * tanHalf, 1};
    return glm::normalize(rotation * local);
}

World& World::Current() {
    static World* world = [] {
        auto* w = new World();  // lives for the whole program, like the engine
        w->LoadRoom();
        return w;
    }();
    return *world;
}

void World::Reset() {
    World& w = Current();
    w.LoadRoom();
    w.devicePosition_ = {0, 1.5f, 0};
    w.deviceRotation_ = {1, 0, 0, 0};
}

void World::Clear() {
    points.clear();
    surfaces.clear();
    targets.clear();
}

void World::LoadRoom() {
    // The room is the same every run: built once, then copied.
    static const World room = [] {
        World r;
        r.BuildRoom();
        return r;
    }();
    points = room.points;
    surfaces = room.surfaces;
    targets = room.targets;
}

void World::BuildRoom() {
    Clear();
    const Color floor{0.55f, 0.47f, 0.38f, 1}, wall{0.86f, 0.84f, 0.80f, 1}, wood{0.45f, 0.30f, 0.18f, 1};
    constexpr float kHalf = 3, kHeight = 3, kWall = 0.1f;
    surfaces.push_back({"Floor", {-kHalf, -kWall, -kHalf}, {kHalf, 0, kHalf}, floor});
    surfaces.push_back({"WallFront", {-kHalf, 0, kHalf}, {kHalf, kHeight, kHalf + kWall}, wall});
    surfaces.push_back({"WallBack", {-kHalf, 0, -kHalf - kWall}, {kHalf, kHeight, -kHalf}, wall});
    surfaces.push_back({"WallRight", {kHalf, 0, -kHalf}, {kHalf + kWall, kHeight, kHalf}, wall});
    surfaces.push_back({"WallLeft", {-kHalf - kWall, 0, -kHalf}, {-kHalf, kHeight, kHalf}, wall});
    // The table stands in front of the phone's start: a top 1.2 m by 0.8 m at 0.75 m, on four legs.
    const glm::vec3 topLo{-0.6f, 0.72f, 1.2f}, topHi{0.6f, 0.75f, 2.0f};
    surfaces.push_back({"TableTop", topLo, topHi, wood});
    for (float x : {topLo.x, topHi.x - 0.05f})
        for (float z : {topLo.z, topHi.z - 0.05f})
            surfaces.push_back({"TableLeg", {x, 0, z}, {x + 0.05f, topLo.y, z + 0.05f}, wood});

    Sequence seq{20260101};
    Scatter(points, seq, 1200, {-kHalf, 0, -kHalf}, {kHalf, 0, kHalf});
    Scatter(points, seq, 500, {-kHalf, 0, kHalf}, {kHalf, kHeight, kHalf});
    Scatter(points, seq, 500, {-kHalf, 0, -kHalf}, {kHalf, kHeight, -kHalf});
    Scatter(points, seq, 500, {kHalf, 0, -kHalf}, {kHalf, kHeight, kHalf});
    Scatter(points, seq, 500, {-kHalf, 0, -kHalf}, {-kHalf, kHeight, kHalf});
    Scatter(points, seq, 300, {topLo.x, topHi.y, topLo.z}, {topHi.x, topHi.y, topHi.z});
}

bool World::Parse(std::string_view text, World& out, std::string& why) {
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        std::string what = e.what();
        if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string::npos)
            what = what.substr(close + 2);
        why = "not JSON: " + what;
        return false;
    }
    World parsed;
    parsed.Clear();
    if (!ParseJson(root, parsed, why)) return false;
    out.points = std::move(parsed.points);
    out.surfaces = std::move(parsed.surfaces);
    out.targets = std::move(parsed.targets);
    return true;
}

bool World::LoadFile(const std::string& path, std::string& why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = "no such world file";
        return false;
    }
    if (std::filesystem::file_size(path, ec) > kMaxWorldFileBytes) {
        why = "the world file is larger than 256 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open the world file";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), *this, why);
}

void World::SetDevicePose(const glm::vec3& position, float yaw, float pitch, float roll) {
    devicePosition_ = position;
    deviceRotation_ = DeviceRotation(yaw, pitch, roll);
}

WorldView World::DeviceView() const {
    WorldView v;
    v.position = devicePosition_;
    v.rotation = deviceRotation_;
    v.fieldOfView = kFieldOfView;
    v.aspect = static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
    v.nearClip = kNear;
    v.farClip = kFar;
    return v;
}

bool World::Occluded(const glm::vec3& from, const glm::vec3& to) const {
    const glm::vec3 d = to - from;
    const float length = glm::length(d);
    if (length <= 0) return false;
    const glm::vec3 dir = d / length;
    // A point on a face is not hidden by the box it lies on.
    const float eps = 1e-4f + 1e-5f * length;
    for (const WorldSurface& s : surfaces) {
        float tin, tout;
        if (Slabs(from, dir, s.min, s.max, tin, tout) && tin < length - eps && tout > eps) return true;
    }
    return false;
}

bool World::Visible(const WorldView& view, const glm::vec3& p) const {
    return view.InFrustum(p) && !Occluded(view.position, p);
}

void World::PointsInView(const WorldView& view, std::vector<uint32_t>& out) const {
    out.clear();
    const glm::mat3 toLocal = glm::mat3_cast(glm::inverse(view.rotation));
    const float tanY = std::tan(glm::radians(view.fieldOfView) * 0.5f), tanX = tanY * view.aspect;
    for (uint32_t i = 0; i < points.size(); ++i) {
        const glm::vec3 local = toLocal * (points[i] - view.position);
        if (local.z < view.nearClip || local.z > view.farClip) continue;
        if (std::abs(local.y) > local.z * tanY || std::abs(local.x) > local.z * tanX) continue;
        if (!Occluded(view.position, points[i])) out.push_back(i);
    }
}

}  // namespace retablo
