// The simulated world: the room, what the phone's camera sees, and world files.
#include "platform/ar/World.h"
#include "platform/engine/Screen.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using namespace std::literals;

// Checks World against hand-worked numbers and against its own slower answers. The sight tests set
// a pose with SetDevicePose, take a WorldView from DeviceView and put points, rays and balls to
// it, so the pose, and the screen size where one is set, come before the view is taken. The file
// tests hand JSON text to World::Parse, which either fills a World or gives a reason. The last
// test meets the same reasons through scenario lines. Sight tests and scenario lines work on the
// shared World::Current(), while the parsing tests fill a local World.
class WorldTest : public testing::EngineTest {};

// True when p lies on the skin of at least one box, give or take 0.1 mm. Both conditions are
// needed: a point can share a face's plane and still be far outside the box, and a point deep
// inside the box touches no face.
bool OnSomeFace(const World& w, const glm::vec3& p) {
    for (auto& s : w.surfaces) {
        bool inside = true;
        int onFace = 0;
        for (int a = 0; a < 3; ++a) {
            if (p[a] < s.min[a] - 1e-4f || p[a] > s.max[a] + 1e-4f) inside = false;
            // Counts the axes on which p sits at the box's min or max: one on a face, two on an
            // edge, three at a corner. Zero means the point is in the interior, or off the box
            // altogether.
            if (std::abs(p[a] - s.min[a]) < 1e-4f || std::abs(p[a] - s.max[a]) < 1e-4f) ++onFace;
        }
        if (inside && onFace) return true;
    }
    return false;
}

// Two rooms are loaded separately and their points compared for exact equality, order included, so
// a generator that drew on a clock or on state shared between loads would fail here.
TEST_F(WorldTest, TheRoomIsTheSameEveryTimeWithItsPointsOnItsSurfaces) {
    World a, b;
    a.LoadRoom();
    b.LoadRoom();
    ASSERT_EQ(a.points, b.points);
    EXPECT_GE(a.points.size(), 2000u);
    EXPECT_LE(a.points.size(), 10000u);
    for (auto& p : a.points) ASSERT_TRUE(OnSomeFace(a, p)) << p.x << " " << p.y << " " << p.z;
    // The phone at its start sees enough of the room to find a map in it.
    std::vector<uint32_t> seen;
    // The view comes from the shared world's phone while the points are those of the local room a:
    // a WorldView carries its own pose and can be put to another World.
    a.PointsInView(World::Current().DeviceView(), seen);
    EXPECT_GE(seen.size(), 50u);
}

// One question to the phone: with the device at this place, turned by these angles in degrees,
// does it see this point?
struct SightCase {
    const char* name;
    glm::vec3 device;
    glm::vec3 angles;  // yaw, pitch, roll
    glm::vec3 point;
    bool visible;
};

class Sight : public WorldTest, public ::testing::WithParamInterface<SightCase> {};

TEST_P(Sight, WhatThePhoneSees) {
    const SightCase& c = GetParam();
    // The size has to be set before DeviceView is asked, because the sideways cases below count on
    // a 9:16 view: 1.73 m x 1080/1920 is the 0.97 m they quote.
    Screen::SetSize(1080, 1920);
    World& w = World::Current();
    w.SetDevicePose(c.device, c.angles.x, c.angles.y, c.angles.z);
    EXPECT_EQ(w.Visible(w.DeviceView(), c.point), c.visible);
}

// Eye height in the middle of the room, looking along +z. The table's points and distances are
// worked out from here, so moving it means working them out again.
const glm::vec3 kStart{0, 1.5f, 0};
// Each hidden case should fail for one reason only. FloorHiddenByTheTable looks 30 degrees down at
// a point atan(1.5 / 2.8) = 28 degrees down, nearly the middle of the view, so nothing but the
// table can hide it: the line of sight falls to the table top's height of 0.75 m at z = 1.4. The
// roll case takes the point that was too far sideways, 1.2 m against 0.97 m, and turns it onto the
// tall axis, which reaches 1.73 m.
INSTANTIATE_TEST_SUITE_P(
    Room, Sight,
    ::testing::Values(
        SightCase{"AheadOnTheFrontWall", kStart, {0, 0, 0}, {0, 1.5f, 3}, true},
        SightCase{"BehindThePhone", kStart, {0, 0, 0}, {0, 1.5f, -3}, false},
        SightCase{"BehindAfterTurningRound", kStart, {180, 0, 0}, {0, 1.5f, -3}, true},
        // 60 degrees vertically: 1.73 m up or down at 3 m; at 9:16 only 0.97 m sideways.
        SightCase{"WithinTheVerticalAngle", kStart, {0, 0, 0}, {0, 2.9f, 3}, true},
        SightCase{"OutsideTheNarrowWidth", kStart, {0, 0, 0}, {1.2f, 1.5f, 3}, false},
        SightCase{"YawPositiveTurnsRight", kStart, {90, 0, 0}, {3, 1.5f, 0}, true},
        SightCase{"YawNegativeTurnsLeft", kStart, {-90, 0, 0}, {-3, 1.5f, 0}, true},
        SightCase{"PitchPositiveLooksDown", kStart, {0, 60, 0}, {0, 0, 0.9f}, true},
        SightCase{"PitchNegativeLooksUp", kStart, {0, -60, 0}, {0, 0, 0.9f}, false},
        SightCase{"RollTurnsTheNarrowWidthUpright", kStart, {0, 0, 90}, {1.2f, 1.5f, 3}, true},
        SightCase{"NearerThanTheNearPlane", {0, 1.5f, 2.97f}, {0, 0, 0}, {0, 1.5f, 3}, false},
        SightCase{"FartherThanTheFarPlane", {0, 1.5f, -2.5f}, {0, 0, 0}, {0, 1.5f, 3}, false},
        SightCase{"OnTheTableTop", kStart, {0, 0, 0}, {0, 0.75f, 1.6f}, true},
        SightCase{"FloorHiddenByTheTable", kStart, {0, 30, 0}, {0, 0, 2.8f}, false},
        SightCase{"FloorBeforeTheTable", kStart, {0, 45, 0}, {0, 0, 1.0f}, true},
        SightCase{"TableTopFromBelowTheFloor", {0, -0.5f, 1.6f}, {0, -89, 0}, {0, 0.75f, 1.6f}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// PointsInView handles the whole set at once and Visible one point at a time. Holding the first to
// the second lets the batch path be made faster without changing what counts as seen.
TEST_F(WorldTest, AFrameOfPointsInViewMatchesThePointByPointTest) {
    World& w = World::Current();
    w.SetDevicePose({0.5f, 1.2f, -1}, 20, 25, 0);
    const WorldView v = w.DeviceView();
    std::vector<uint32_t> seen;
    w.PointsInView(v, seen);
    size_t expected = 0;
    // Visible returns a bool, which adds 1 for each point seen. The check that the sum is above
    // zero keeps two empty answers from passing as agreement.
    for (auto& p : w.points) expected += w.Visible(v, p);
    EXPECT_EQ(seen.size(), expected);
    EXPECT_GT(expected, 0u);
}

// RayDirection takes a place in the view from (0, 0) to (1, 1). Its dot product with forward is
// read straight as a cosine, so these checks also need the ray to have unit length.
TEST_F(WorldTest, RaysThroughPointsInViewMeetWhatWorldToScreenPutsThere) {
    World& w = World::Current();
    w.SetDevicePose(kStart, 30, 10, 0);
    const WorldView v = w.DeviceView();
    EXPECT_NEAR(glm::dot(v.RayDirection({0.5f, 0.5f}), v.forward()), 1, 1e-6);
    // The top edge of the view is 30 degrees above its middle.
    EXPECT_NEAR(glm::degrees(std::acos(glm::dot(v.RayDirection({0.5f, 1}), v.forward()))), 30, 1e-3);
    // Both rays are followed for 2 m. The first leaves just inside a corner of the view and stays
    // in the frustum; the second starts a hundredth past the side edge and must be out.
    EXPECT_TRUE(v.InFrustum(v.position + 2.f * v.RayDirection({0.99f, 0.01f})));
    EXPECT_FALSE(v.InFrustum(v.position + 2.f * v.RayDirection({1.01f, 0.5f})));
}

// The ball test may only pass over balls with no point in the frustum: cubes round the phone
// at several poses, each tried at a grid of its points, and balls that reach into the view
// by a hair past each side plane and the near and far planes.
TEST_F(WorldTest, ABallIsPassedOverOnlyWhenNoPointOfItIsInView) {
    Screen::SetSize(1080, 1920);
    World& w = World::Current();
    // Yaw, pitch and roll: straight ahead, turned and tilted, rolled as well, and almost straight
    // down, so that the planes are tried off the world's axes too.
    const glm::vec3 angles[] = {{0, 0, 0}, {37, 24, 0}, {-120, -15, 70}, {180, 89, 0}};
    // Half the diagonal of a unit cube, sqrt(3) / 2, and a hair more, so that rounding cannot
    // leave a corner of the cube outside its ball.
    constexpr float kRadius = 0.8660254f * 1.0001f;  // a metre cube's
    for (const glm::vec3& a : angles) {
        w.SetDevicePose({0.3f, 1.5f, -0.2f}, a.x, a.y, a.z);
        const WorldView v = w.DeviceView();
        const ViewFrustum f(v);
        int passed = 0, met = 0;
        for (int x = -6; x < 6; ++x)
            for (int y = -5; y < 7; ++y)
                for (int z = -6; z < 6; ++z) {
                    const glm::vec3 lo(x, y, z);
                    bool seen = false;
                    // Steps of an eighth from 0 to 8 include the cube's corners and faces, 9 x 9 x
                    // 9 points in all. The search stops at the first one in view.
                    for (int i = 0; i <= 8 && !seen; ++i)
                        for (int j = 0; j <= 8 && !seen; ++j)
                            for (int k = 0; k <= 8 && !seen; ++k) seen = f.Contains(lo + glm::vec3(i, j, k) / 8.f);
                    const bool may = f.MayMeetBall(lo + 0.5f, kRadius);
                    // The promise runs one way. A ball may be let through although no point of its
                    // cube was seen, which only costs time; one passed over with a point in view
                    // would lose something visible.
                    EXPECT_TRUE(may || !seen) << "cube at " << x << " " << y << " " << z;
                    passed += !may;
                    met += seen;
                }
        // Without these two floors the check above could hold for nothing: a MayMeetBall that
        // always said yes would satisfy it, and so would poses that see no cube.
        EXPECT_GT(passed, 100) << "the test passes over cubes wholly out of view";
        EXPECT_GT(met, 5);
        // A point just inside each plane, and a ball whose centre lies outside that plane at
        // nearly its radius from the point.
        const float tanY = std::tan(glm::radians(v.fieldOfView) / 2), tanX = tanY * v.aspect;
        // Normals of the top, bottom, right and left planes in the phone's own axes, not yet of
        // unit length. The top plane holds the points where y = z * tanY, hence (0, 1, -tanY).
        const glm::vec3 outward[] = {{0, 1, -tanY}, {0, -1, -tanY}, {1, 0, -tanX}, {-1, 0, -tanX}};
        for (const glm::vec3& n : outward) {
            // A point 2 m ahead and 99.9 % of the way to the plane. With a 60 degree view the top
            // edge is at 1.1547 m there and the point at 1.1535 m.
            const glm::vec3 local = 2.f * glm::vec3(0.999f * n.x * tanX, 0.999f * n.y * tanY, 1);
            const glm::vec3 inside = v.position + v.rotation * local;
            ASSERT_TRUE(f.Contains(inside)) << n.x << " " << n.y;
            const glm::vec3 centre = inside + v.rotation * glm::normalize(n) * (0.999f * kRadius);
            EXPECT_TRUE(f.MayMeetBall(centre, kRadius)) << n.x << " " << n.y;
            // The same ball moved 1 cm further out and shrunk by 2 mm. For the top plane its
            // centre is now about 0.874 m outside with a radius of 0.864 m, so it clears the plane
            // and has to be passed over; a test that is merely generous fails here.
            EXPECT_FALSE(f.MayMeetBall(centre + v.rotation * glm::normalize(n) * 0.01f, kRadius - 0.002f))
                << n.x << " " << n.y;
        }
        for (float depth : {World::kNear + 0.001f, World::kFar - 0.001f}) {
            const glm::vec3 inside = v.position + v.forward() * depth;
            // The ball's centre goes back towards the phone for the near plane and onwards for the
            // far one, so that it is always on the outer side.
            const float out = depth < 1 ? -1.f : 1.f;
            ASSERT_TRUE(f.Contains(inside));
            EXPECT_TRUE(f.MayMeetBall(inside + v.forward() * (out * 0.999f * kRadius), kRadius));
        }
    }
}

// One world file and a piece of the message that must come with its refusal.
struct FileCase {
    const char* name;
    std::string_view text;  // may hold a NUL
    const char* why;        // empty when the file is good
};

class WorldFile : public WorldTest, public ::testing::WithParamInterface<FileCase> {};

// The world starts out holding the room, so that a refusal which had already cleared or half
// filled it would show in its points.
TEST_P(WorldFile, IsReadWholeOrRefusedSayingWhy) {
    const FileCase& c = GetParam();
    World w;
    w.LoadRoom();
    const auto before = w.points;
    std::string why;
    const bool ok = World::Parse(c.text, w, why);
    if (std::string(c.why).empty()) {
        EXPECT_TRUE(ok) << why;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_THAT(why, HasSubstr(c.why));
        EXPECT_EQ(w.points, before);  // a refused file changes nothing
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WorldFile,
    ::testing::Values(
        FileCase{"Good",
                 R"({"points":[[0,1,2]],"boxes":[{"name":"b","min":[0,0,0],"max":[1,1,1],"color":[1,0,0,1]}],)"
                 R"("targets":[{"name":"t","position":[0,1,2],"rotation":[0,0,0,1],"size":[0.2,0.1]}]})",
                 ""},
        FileCase{"Empty", "{}", ""},
        FileCase{"NotJson", "{\"points\": [", "not JSON"},
        FileCase{"UnknownKey", R"({"point":[]})", "unknown key \"point\""},
        FileCase{"ShortPoint", R"({"points":[[0,1,2],[3,4]]})", "points[1]: expected an array of 3 numbers"},
        FileCase{"TextForNumber", R"({"points":[[0,"1",2]]})", "points[0][1]: expected a number"},
        FileCase{"HugeNumber", R"({"points":[[0,1e300,2]]})", "points[0][1]: the number is out of range"},
        FileCase{"InsideOutBox", R"({"boxes":[{"min":[0,2,0],"max":[1,1,1]}]})", "boxes[0]: min must not exceed max"},
        FileCase{"BoxWithoutMax", R"({"boxes":[{"min":[0,0,0]}]})", "boxes[0]: a box needs min and max"},
        FileCase{"ColourOutOfRange", R"({"boxes":[{"min":[0,0,0],"max":[1,1,1],"color":[2,0,0,1]}]})",
                 "boxes[0].color"},
        FileCase{"TargetWithoutSize", R"({"targets":[{"name":"t"}]})", "targets[0]: an image target needs its printed size"},
        FileCase{"ZeroRotation", R"({"targets":[{"name":"t","rotation":[0,0,0,0],"size":[1,1]}]})",
                 "line 1: targets[0].rotation: a rotation cannot be all zeros"},
        // The fault is placed by its line in the file and its key.
        FileCase{"PlacedByLineAndKey", "{\"points\": [\n  [0, 1, 2],\n  [0, 1]\n]}", "line 3: points[1]: expected an array of 3"},
        FileCase{"NotJsonOnItsLine", "{\"points\": [\n  [0, 1, 2],\n  [0, 1, ]]}", "line 3: points[1]: not JSON"},
        // JSON readers take a NUL for the end of the text: whatever follows it was ignored.
        FileCase{"NulAfterTheWorld", "{\"points\": [[0, 1, 2]]}\n\0{\"junk\""sv, "line 2: the world: a NUL byte"},
        FileCase{"NulInAName", "{\"boxes\": [{\"name\": \"a\0b\", \"min\": [0,0,0], \"max\": [1,1,1]}]}"sv,
                 "line 1: boxes[0].name: a NUL byte"},
        // The world's bounds, each named.
        FileCase{"PointBeyondTheExtent", R"({"points":[[0,1,1000.5]]})",
                 "points[0][2]: beyond the world's bound of 1000 m from the origin"},
        FileCase{"TargetBeyondTheExtent", R"({"targets":[{"name":"t","position":[-2000,0,0],"size":[1,1]}]})",
                 "targets[0].position[0]: beyond the world's bound of 1000 m"},
        FileCase{"BoxAtTheExtent", R"({"boxes":[{"min":[-1000,0,999],"max":[-999,1,1000]}]})", ""},
        // 86 bytes that took a minute and gigabytes to mesh block by block.
        FileCase{"TwoKilometreFloor", R"({"boxes":[{"name":"f","min":[-1000,-0.1,-1000],"max":[1000,0,1000]}]})",
                 "boxes[0]: the boxes' faces hold more than the dense mesher's bound of 1000000 sample points"},
        FileCase{"FloorsAddUpToTheBound",
                 R"({"boxes":[{"min":[0,0,0],"max":[130,0,130]},{"min":[0,1,0],"max":[130,1,130]}]})",
                 "boxes[1]: the boxes' faces hold more than the dense mesher's bound"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, AWorldOfMoreBoxesThanItsBoundIsRefusedAndOneAtItIsRead) {
    // Builds a file of n equal boxes. They are only 0.1 m wide so that the bound on sample points
    // stays far off and the number of boxes alone decides.
    auto boxes = [](size_t n) {
        std::string text = R"({"boxes":[)";
        for (size_t i = 0; i < n; ++i) text += std::string(i ? "," : "") + R"({"min":[0,0,0],"max":[0.1,0.1,0.1]})";
        return text + "]}";
    };
    World w;
    std::string why;
    EXPECT_TRUE(World::Parse(boxes(World::kMaxSurfaces), w, why)) << why;
    EXPECT_EQ(w.surfaces.size(), World::kMaxSurfaces);
    EXPECT_FALSE(World::Parse(boxes(World::kMaxSurfaces + 1), w, why));
    EXPECT_THAT(why, HasSubstr("boxes[4096]: more boxes than the world's bound of 4096"));
    // Still the count from the first read: the refused file left w as it was. The box it named,
    // boxes[4096], is the 4097th.
    EXPECT_EQ(w.surfaces.size(), World::kMaxSurfaces);
}

// Squared in single precision these parts overflow, and the rotation came out all zeros.
TEST_F(WorldTest, AHugeButValidRotationIsKeptAsAUnitQuaternion) {
    World w;
    std::string why;
    // 1e38 fits a float, whose largest value is about 3.4e38, but its square of 1e76 does not. The
    // parts are in x, y, z, w order, so y and w are equal and each comes to sqrt(0.5) once
    // normalised.
    ASSERT_TRUE(World::Parse(R"({"targets":[{"name":"t","rotation":[0,1e38,0,1e38],"size":[1,1]}]})", w, why)) << why;
    const glm::quat q = w.targets.at(0).rotation;
    EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
}

TEST_F(WorldTest, TheWorldCommandReadsItsFileBeforeAnyFrame) {
    const auto dir = std::filesystem::temp_directory_path() / "retablo-world-test";
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.json").string(), bad = (dir / "bad.json").string();
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a scenario opens it.
    std::ofstream(good) << R"({"points":[[0,1.5,2],[0,1.5,2.5]]})";
    std::ofstream(bad) << R"({"points":[[0,1.5]]})";

    auto r = testing::RunScenario("world " + bad + "\nframes 1\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("test.scenario:1: " + bad + ": line 1: points[0]: expected an array of 3 numbers"));
    // The frames line follows the bad world line, and empty output shows that the file was refused
    // before any line was run.
    EXPECT_EQ(r.out, "");  // no frame ran

    r = testing::RunScenario("world " + (dir / "missing.json").string() + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("no such world file"));

    std::ostringstream out, err;
    ScenarioRunner runner({}, out, err);
    ASSERT_EQ(runner.RunText("world " + good + "\npoints 1 2 3 4 5 6\ndevice 1 2 3 90 0 0\n", "t"), 0) << err.str();
    World& w = World::Current();
    // Two points from the file and two from the points line, which adds to the world and takes its
    // numbers in threes. No surface is left, so the file replaced the room instead of joining it.
    EXPECT_EQ(w.points.size(), 4u);
    EXPECT_TRUE(w.surfaces.empty());
    EXPECT_EQ(w.points[3], glm::vec3(4, 5, 6));
    // A yaw of 90 degrees turns the phone's forward axis from +z to +x, the same right turn as in
    // the sight cases.
    EXPECT_NEAR(glm::distance(w.deviceRotation() * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 0, 1e-5);

    // Two numbers do not make a point. Below, the bound on coordinates holds for scenario lines as
    // for files, and device refuses four numbers where it took six above.
    EXPECT_EQ(testing::RunScenario("points 1 2\n").status, 2);
    r = testing::RunScenario("points 1 2 3 4 1001 6\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("\"1001\" is beyond the world's bound of 1000 m from the origin"));
    EXPECT_EQ(testing::RunScenario("device 1 2 3 4\n").status, 2);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace retablo
