#pragma once
// The simulated world that the AR services see through the phone's camera.
//
// Space is the engine's: metres, x right, y up, z forward. The world is three lists, kept
// plain and public so that whatever needs to see it (the trackers, the map builder, a
// renderer drawing it, a mesher cutting its surfaces into blocks) reads the same data:
//   - feature points, in world coordinates;
//   - surfaces, axis-aligned boxes with a colour: what the camera cannot see through and
//     what a dense mesh is made of;
//   - image targets, printed pictures with a pose (the picture lies in the target's local
//     x-z plane, facing its +y) and a printed size.
//
// The phone's camera stands at a pose (position, and yaw, pitch, roll in degrees: yaw about
// up, positive turns right; pitch about right, positive looks down; roll about forward) and
// sees `kFieldOfView` degrees vertically at the screen's aspect, from `kNear` to `kFar`
// metres along its view direction. A point is in view when it lies in that frustum and the
// straight line from the camera to it passes through no surface (a point lying on a
// surface's face is seen from the side that face looks to).
//
// The built-in `room` is the same every run: a floor at y = 0 and four walls around the
// phone's start, a table in front of it, and a few thousand feature points on them.
#include "platform/engine/Color.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

struct WorldSurface {
    std::string name;
    glm::vec3 min{0, 0, 0};
    glm::vec3 max{0, 0, 0};
    Color color{0.8f, 0.8f, 0.8f, 1};
};

struct WorldImageTarget {
    std::string name;
    glm::vec3 position{0, 0, 0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec2 size{0, 0};  // width (local x) and height (local z), metres
};

// A camera's view of the world: where it stands and what it takes in.
struct WorldView {
    glm::vec3 position{0, 1.5f, 0};
    glm::quat rotation{1, 0, 0, 0};
    float fieldOfView = 60;  // vertical, degrees
    float aspect = 1080.f / 1920.f;
    float nearClip = 0.05f;
    float farClip = 5;

    glm::vec3 forward() const { return rotation * glm::vec3(0, 0, 1); }
    // In the frustum (occlusion aside).
    bool InFrustum(const glm::vec3& p) const;
    // Through a point in view (x and y from 0 to 1, origin at the lower left): a unit
    // direction in world space.
    glm::vec3 RayDirection(const glm::vec2& pointInView) const;
};

// A view's frustum with what its tests share worked out once, for testing many points
// against one view: a matrix product and four comparisons a point.
struct ViewFrustum {
    explicit ViewFrustum(const WorldView& view);
    bool Contains(const glm::vec3& p) const {
        const glm::vec3 local = toLocal * (p - position);
        if (local.z < nearClip || local.z > farClip) return false;
        return std::abs(local.y) <= local.z * tanY && std::abs(local.x) <= local.z * tanX;
    }
    // Whether the box from lo to hi may hold points in the frustum: false only for a box
    // wholly outside one of its six planes.
    bool MayMeet(const glm::vec3& lo, const glm::vec3& hi) const;
    // The same for a ball: cheaper, and as sure, for a box taken as the ball around it.
    bool MayMeetBall(const glm::vec3& centre, float radius) const;

    glm::vec3 position;
    glm::mat3 toLocal;
    float tanY, tanX, nearClip, farClip;
};

class World {
public:
    static constexpr float kFieldOfView = 60;
    static constexpr float kNear = 0.05f;
    static constexpr float kFar = 5;

    // What a world may hold, so that every frame's work stays bounded: a world file beyond
    // these is refused when it is read, naming the bound. Every coordinate (of a point, a
    // box or a target) lies within kMaxExtent metres of the origin on each axis; at most
    // kMaxSurfaces boxes; and their faces hold at most kMaxMeshSamples of the points that
    // the dense mesher looks at, kMeshSampleSpacing apart (a floor of about 175 m by 175 m).
    static constexpr float kMaxExtent = 1000;
    static constexpr size_t kMaxSurfaces = 4096;
    static constexpr float kMeshSampleSpacing = 0.25f;
    static constexpr uint64_t kMaxMeshSamples = 1'000'000;
    // The points the dense mesher samples on a box's faces: per face, kMeshSampleSpacing
    // apart or closer along each side, at least one.
    static uint64_t MeshSamples(const WorldSurface& s);

    std::vector<glm::vec3> points;
    std::vector<WorldSurface> surfaces;
    std::vector<WorldImageTarget> targets;

    // The simulated world of the running app.
    static World& Current();
    // Back to the room with the phone at its start pose.
    static void Reset();

    void Clear();
    void LoadRoom();
    // Replaces the world with a world file's content; on failure the world is unchanged
    // and why says what is wrong and where ("line 3: targets[0].rotation: ...").
    bool LoadFile(const std::string& path, std::string& why);
    // Parses a world file's text into out (which it replaces).
    static bool Parse(std::string_view text, World& out, std::string& why);
    // Whether a feature point at p lies within the world's extent.
    static bool WithinExtent(const glm::vec3& p);

    // The phone's camera pose.
    void SetDevicePose(const glm::vec3& position, float yaw, float pitch, float roll);
    const glm::vec3& devicePosition() const { return devicePosition_; }
    const glm::quat& deviceRotation() const { return deviceRotation_; }
    // What the phone's camera takes in now, at the screen's aspect.
    WorldView DeviceView() const;

    // Seen from view: in its frustum and not hidden behind a surface.
    bool Visible(const WorldView& view, const glm::vec3& p) const;
    bool Visible(const ViewFrustum& view, const glm::vec3& p) const {
        return view.Contains(p) && !Occluded(view.position, p);
    }
    // Whether the segment from `from` to `to` passes through a surface before reaching `to`.
    bool Occluded(const glm::vec3& from, const glm::vec3& to) const;
    // Indices of the world's feature points in view, in list order.
    void PointsInView(const WorldView& view, std::vector<uint32_t>& out) const;

private:
    void BuildRoom();
    glm::vec3 devicePosition_{0, 1.5f, 0};
    glm::quat deviceRotation_{1, 0, 0, 0};
};

// The camera rotation of a device pose given as yaw, pitch and roll in degrees.
glm::quat DeviceRotation(float yaw, float pitch, float roll);

}  // namespace retablo
