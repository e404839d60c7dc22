// The AR session, motion tracking, building and localizing sparse maps, and hit tests.
#include "platform/ar/PointCloudIndex.h"
#include "platform/engine/Screen.h"
#include "tests/platform/ar/ArFixture.h"

#include <gmock/gmock.h>

#include <random>

namespace retablo {
namespace {

using ::testing::ElementsAre;
using testing::ArRig;
using testing::BuildArRig;
using testing::MakeController;
using Source = SparseMapController::DataSource;

// Runs a small AR scene frame by frame and checks what its session, camera, map worker and map
// controllers make of the simulated world. The tests steer it through two shared objects, the
// current World, which holds the points and the phone's pose, and the current ARSimulation, which
// sets the device and tracking state. A change to either is generally followed by a frame before
// its effect is checked. Maps reach a controller by being built from points in view or by being
// loaded from the cache or the cloud folder. The last tests leave the scene out and hold the point
// index against a plain scan.
class SessionTest : public testing::ArTest {};

TEST_F(SessionTest, TrackingStartsInTheFirstFrameAndCameraFramesInTheSecond) {
    ArRig rig = BuildArRig();
    EXPECT_FALSE(rig.tracker->DeviceType());
    EXPECT_EQ(rig.root->TrackingStatus(), MotionTrackingStatus::NotTracking);
    Frames(1);
    EXPECT_EQ(rig.tracker->DeviceType(), MotionTrackerDeviceType::Builtin);
    EXPECT_EQ(rig.root->TrackingStatus(), MotionTrackingStatus::Tracking);
    // The tracker has started in this frame, but the first camera picture comes a frame later, so
    // code that needs the parameters must cope with their absence.
    EXPECT_FALSE(rig.session->FrameCameraParameters());
    Frames(1);
    ASSERT_TRUE(rig.session->FrameCameraParameters());
    // 60 degrees vertically over 1920 pixels.
    EXPECT_NEAR(rig.session->FrameCameraParameters()->focalLength.y, 960 / std::tan(glm::radians(30.f)), 0.5);

    // Pictures and tracking are switched separately: without pictures the parameters go away
    // again, while the tracking status still follows its own setting.
    ARSimulation::Current().cameraFrames = false;
    ARSimulation::Current().trackingStatus = MotionTrackingStatus::Limited;
    Frames(1);
    EXPECT_FALSE(rig.session->FrameCameraParameters());
    EXPECT_EQ(rig.root->TrackingStatus(), MotionTrackingStatus::Limited);
    EXPECT_EQ(rig.worker->TrackingStatus(), MotionTrackingStatus::Limited);
}

// A session tracks through the enabled cameras on active objects under it, and only those:
// one disabled, one on an inactive object or one under another session does not count.
TEST_F(SessionTest, TracksOnlyThroughItsOwnEnabledCameras) {
    ArRig rig = BuildArRig();
    GameObject& other = GameObject::Create("OtherSession");
    ARSession& second = other.AddComponent<ARSession>();
    // This camera sits under the second session, so it must keep that one tracking and be of no
    // use to the first.
    MotionTrackerCamera& borrowed = GameObject::Create("Tracker", &other).AddComponent<MotionTrackerCamera>();
    rig.tracker->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(rig.session->TrackingStatus(), MotionTrackingStatus::NotTracking) << "its camera is disabled";
    EXPECT_EQ(second.TrackingStatus(), MotionTrackingStatus::Tracking);
    EXPECT_FALSE(rig.tracker->DeviceType());

    // The component is enabled again before its object is made inactive, so that the second half
    // tests the object's state alone.
    rig.tracker->SetEnabled(true);
    rig.tracker->gameObject().SetActive(false);
    borrowed.gameObject().SetActive(false);
    Frames(1);
    EXPECT_EQ(rig.session->TrackingStatus(), MotionTrackingStatus::NotTracking) << "its camera is inactive";
    EXPECT_EQ(second.TrackingStatus(), MotionTrackingStatus::NotTracking);

    // Only the first session's camera comes back; tracking resumes in the next frame without the
    // session being set up anew.
    rig.tracker->gameObject().SetActive(true);
    Frames(1);
    EXPECT_EQ(rig.session->TrackingStatus(), MotionTrackingStatus::Tracking);
    EXPECT_EQ(rig.tracker->DeviceType(), MotionTrackerDeviceType::Builtin);
}

TEST_F(SessionTest, TheArCommandsSetWhatTheNextFrameSees) {
    auto r = testing::RunScenario("ar device none\nframes 2\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Status 2 marks a command that was refused: an unknown word, a missing argument or a number
    // out of range.
    EXPECT_EQ(testing::RunScenario("ar device Android\n").status, 2);
    EXPECT_EQ(testing::RunScenario("ar tracking tracking\n").status, 2);
    EXPECT_EQ(testing::RunScenario("ar frames maybe\n").status, 2);
    EXPECT_EQ(testing::RunScenario("localize\n").status, 2);
    EXPECT_EQ(testing::RunScenario("localize abc 1 2\n").status, 2);
    EXPECT_EQ(testing::RunScenario("cloud delay -1\n").status, 2);
    EXPECT_EQ(testing::RunScenario("cloud raise\n").status, 2);

    // With no device chosen, motion tracking does not track, and a device chosen later is
    // taken at the next frame.
    ArRig rig = BuildArRig();
    ARSimulation::Current().deviceType.reset();
    // Several frames, to show that the lack of a device lasts and is not just the state before the
    // first frame.
    Frames(3);
    EXPECT_FALSE(rig.tracker->DeviceType());
    EXPECT_EQ(rig.session->TrackingStatus(), MotionTrackingStatus::NotTracking);
    ARSimulation::Current().deviceType = MotionTrackerDeviceType::AppleService;
    Frames(1);
    EXPECT_EQ(rig.tracker->DeviceType(), MotionTrackerDeviceType::AppleService);
    EXPECT_EQ(rig.session->TrackingStatus(), MotionTrackingStatus::Tracking);
}

TEST_F(SessionTest, NamesAreTheArLayersOwn) {
    EXPECT_STREQ(NameOf(CenterMode::FirstTarget), "FirstTarget");
    EXPECT_STREQ(NameOf(CenterMode::ExternalControl), "ExternalControl");
    EXPECT_STREQ(NameOf(MotionTrackingStatus::NotTracking), "NotTracking");
    EXPECT_STREQ(NameOf(MotionTrackerDeviceType::AndroidService), "AndroidService");
    EXPECT_STREQ(NameOf(SparseMapWorkingMode::Localize), "Localize");
    EXPECT_STREQ(NameOf(SparseMapLocalizationMode::KeepUpdate), "KeepUpdate");
}

class BuildTest : public testing::ArTest {};

TEST_F(BuildTest, EveryPointInViewJoinsTheMapOnceWhileTracking) {
    ArRig rig = BuildArRig();
    SparseMapController& builder = MakeController("Builder", Source::MapBuilder, rig.worker);
    // The mode follows from the controller's source alone, with no frame run in between.
    EXPECT_EQ(rig.worker->WorkingMode, SparseMapWorkingMode::Build);
    EXPECT_EQ(rig.worker->LocalizedMap(), &builder);  // the map being built counts as localized

    World& w = World::Current();
    std::vector<uint32_t> seen;
    // Fetches the indices of the world points the phone sees now, as the expected content of the
    // map.
    w.PointsInView(w.DeviceView(), seen);
    Frames(3);
    EXPECT_EQ(builder.PointCloud().size(), seen.size());  // three frames of one view add it once
    // Points are stored in the order in which the view lists them, and with the world's exact
    // coordinates.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(builder.PointCloud()[i], w.points[seen[i]]);

    // A quarter turn brings other points into view; those already in the map stay, so its size can
    // only grow.
    w.SetDevicePose({0, 1.5f, 0}, 90, 0, 0);
    Frames(1);
    const size_t turned = builder.PointCloud().size();
    EXPECT_GT(turned, seen.size());

    ARSimulation::Current().trackingStatus = MotionTrackingStatus::Limited;
    // The phone now faces points that are not in the map yet. Without this turn the size would
    // stay the same whether or not limited tracking blocks joining.
    w.SetDevicePose({0, 1.5f, 0}, 180, 0, 0);
    Frames(1);
    EXPECT_EQ(builder.PointCloud().size(), turned);  // nothing joins while tracking is limited
    ARSimulation::Current().trackingStatus = MotionTrackingStatus::Tracking;
    rig.worker->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(builder.PointCloud().size(), turned);  // nor while the worker is off
    rig.worker->SetEnabled(true);
    Frames(1);
    // The pose has not changed since the two refusals, so what joins now is just what they held
    // back.
    EXPECT_GT(builder.PointCloud().size(), turned);
}

// The builder remembers which world point joined from which index; a world changed under it
// must still join what is new there, and a point already in the map, moved to another
// index, must not join twice.
TEST_F(BuildTest, AChangedWorldJoinsWhatIsNewAtAnIndexAndNothingTwice) {
    ArRig rig = BuildArRig();
    SparseMapController& builder = MakeController("Builder", Source::MapBuilder, rig.worker);
    World& w = World::Current();
    w.Clear();
    w.points = {{0, 1.5f, 2}, {0.1f, 1.5f, 2}};
    Frames(1);
    ASSERT_EQ(builder.PointCloud().size(), 2u);
    // Index 0 now holds the point that was at 1, index 1 a new one, and index 2 the point that was
    // at 0. Going by index alone would skip the new point at 1 as already joined and add the old
    // one at 2 a second time.
    w.points = {{0.1f, 1.5f, 2}, {0.2f, 1.5f, 2}, {0, 1.5f, 2}};  // swapped round, one new
    Frames(2);
    // The two old points keep their places from the first frame and the new one is added at the
    // end.
    EXPECT_THAT(builder.PointCloud(), ElementsAre(glm::vec3(0, 1.5f, 2), glm::vec3(0.1f, 1.5f, 2), glm::vec3(0.2f, 1.5f, 2)));
}

// A worker localizing against one map of points on the front wall, already in the cache.
class LocalizeTest : public testing::ArTest {
protected:
    // The rig comes first, as the controller needs its worker, and the map is stored before
    // localization starts, so loading it needs no cloud request. The three handlers write to one
    // list, which lets the tests check the order of events and not just their number.
    void SetUp() override {
        ArTest::SetUp();
        rig = BuildArRig();
        // Forty points running from (-0.5, 1.2, 3) to about (0.475, 1.59, 3), all in front of a
        // phone at (0, 1.5, 0) that looks along z.
        for (int i = 0; i < 40; ++i) wall.push_back({-0.5f + 0.025f * i, 1.2f + 0.01f * i, 3});
        SparseMapManager::Store({"wall", "Wall"}, wall);
        map = &MakeController("WallMap", Source::MapManager, rig.worker, "wall");
        map->MapLoad.Add([this](SparseMapInfo info, bool ok, std::string) { heard.push_back("load " + info.Name + (ok ? " ok" : " fail")); });
        map->MapLocalized.Add([this] { heard.push_back("localized"); });
        map->MapStopLocalize.Add([this] { heard.push_back("stopped"); });
    }
    ArRig rig;
    std::vector<glm::vec3> wall;
    SparseMapController* map = nullptr;
    std::vector<std::string> heard;
};

TEST_F(LocalizeTest, FindsAMapItSeesAndLosesItAfterThirtyFramesOfNone) {
    Frames(2);
    EXPECT_TRUE(heard.empty());  // nothing loads before localization starts
    rig.worker->Localizer()->StartLocalization();
    EXPECT_EQ(rig.worker->WorkingMode, SparseMapWorkingMode::Localize);
    // One frame does both steps for a cached map: it is loaded and then found in view.
    Frames(1);
    EXPECT_THAT(heard, ElementsAre("load Wall ok", "localized"));
    EXPECT_EQ(rig.worker->LocalizedMap(), map);
    // The map's points were given in world coordinates, so its origin must land on the world's.
    EXPECT_EQ(map->gameObject().transform().position(), glm::vec3(0, 0, 0));

    // Facing the other way, the phone sees none of the map's points, which starts the count of
    // frames without it.
    World::Current().SetDevicePose({0, 1.5f, 0}, 180, 0, 0);
    // After 29 such frames the map is still held, and the 30th in the next step drops it.
    Frames(29);
    EXPECT_EQ(rig.worker->LocalizedMap(), map);
    Frames(1);
    EXPECT_EQ(rig.worker->LocalizedMap(), nullptr);
    EXPECT_THAT(heard, ElementsAre("load Wall ok", "localized", "stopped"));

    World::Current().SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    // Losing a map is not final: a single frame with it in view finds it again.
    Frames(1);
    EXPECT_EQ(rig.worker->LocalizedMap(), map);
}

TEST_F(LocalizeTest, NineSeenPointsAreNotEnough) {
    World::Current().Clear();  // only the map's own points, nothing hiding them
    wall.resize(9);
    // Storing under an ID already in the cache replaces its points; this has to come before
    // localization starts, since that is when the map is loaded.
    SparseMapManager::Store({"wall", "Wall"}, wall);
    rig.worker->Localizer()->StartLocalization();
    Frames(5);
    // The map loads, but the missing \"localized\" shows that the points in view were too few to
    // place it.
    EXPECT_THAT(heard, ElementsAre("load Wall ok"));
}

TEST_F(LocalizeTest, AForcedLocalizationPlacesTheMapAndHoldsUntilTheNext) {
    rig.worker->Localizer()->StartLocalization();
    World::Current().SetDevicePose({0, 1.5f, 0}, 180, 0, 0);  // the map is out of sight
    // An ID that belongs to none of the worker's maps is refused through the return value and
    // leaves the state as it was.
    EXPECT_FALSE(rig.worker->Localize("nope"));
    ASSERT_TRUE(rig.worker->Localize("wall", {1, 0, 2}, 90));
    Frames(1);
    EXPECT_EQ(rig.worker->LocalizedMap(), map);
    EXPECT_NEAR(glm::distance(map->gameObject().transform().position(), glm::vec3(1, 0, 2)), 0, 1e-6);
    // Checks the turn apart from the position: 90 degrees takes the map's z axis to the world's x
    // axis, so its (0, 0, 1) lands at (1, 0, 2) + (1, 0, 0) = (2, 0, 2).
    EXPECT_NEAR(glm::distance(map->gameObject().transform().TransformPoint({0, 0, 1}), glm::vec3(2, 0, 2)), 0, 1e-5);
    // Twice the 30 frames after which an unseen map would otherwise be dropped.
    Frames(60);
    EXPECT_EQ(rig.worker->LocalizedMap(), map);  // held though nothing is seen

    // Forces the opposite state, which holds just as a forced map does: turning the phone back to
    // the wall must not bring the map back.
    rig.worker->LocalizeNone();
    World::Current().SetDevicePose({0, 1.5f, 0}, 0, 0, 0);
    Frames(5);
    EXPECT_EQ(rig.worker->LocalizedMap(), nullptr);  // held lost though the map is in sight
    EXPECT_THAT(heard, ElementsAre("load Wall ok", "localized", "stopped"));
}

TEST_F(LocalizeTest, KeepUpdateMovesOnToTheMapInSight) {
    std::vector<glm::vec3> back;
    // The same pattern on the opposite side, at z = -3, so the phone sees one map or the other
    // depending on which way it faces.
    for (int i = 0; i < 40; ++i) back.push_back({-0.5f + 0.025f * i, 1.2f + 0.01f * i, -3});
    SparseMapManager::Store({"back", "Back"}, back);
    SparseMapController& other = MakeController("BackMap", Source::MapManager, rig.worker, "back");
    rig.worker->Localizer()->StartLocalization();
    Frames(1);
    EXPECT_EQ(rig.worker->LocalizedMap(), map);
    World::Current().SetDevicePose({0, 1.5f, 0}, 180, 0, 0);
    Frames(1);
    EXPECT_EQ(rig.worker->LocalizedMap(), map);  // Single keeps its map until it is lost
    // The phone already faces the second map and the first has been out of sight for one frame
    // only, so the switch comes from the mode and not from the map being lost.
    rig.worker->LocalizationMode = SparseMapLocalizationMode::KeepUpdate;
    Frames(1);
    EXPECT_EQ(rig.worker->LocalizedMap(), &other);
    // The list hears only the first map's events, so it ends with that map being stopped.
    EXPECT_THAT(heard, ElementsAre("load Wall ok", "localized", "stopped"));
}

TEST_F(LocalizeTest, ADownloadTakesTheServiceDelayAndFillsTheCache) {
    // Empties the cache, so both maps now have to be asked for from the cloud folder, where only
    // the hosted one is.
    SparseMapManager::Reset();
    std::string why;
    ASSERT_TRUE(CloudMapService::Write(cloud, {{"0b8f7a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "Cloud wall"}, wall, ""}, why))
        << why;
    SparseMapController& hosted =
        MakeController("Hosted", Source::MapManager, rig.worker, "0b8f7a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
    std::vector<std::string> loads;
    hosted.MapLoad.Add([&](SparseMapInfo info, bool ok, std::string error) {
        loads.push_back(info.Name + (ok ? " ok" : " fail ") + error);
    });
    rig.worker->Localizer()->StartLocalization();
    Frames(1);
    // Unlike a cached map, this one is not there after the first frame; the service's delay of 60
    // frames applies.
    EXPECT_TRUE(loads.empty());
    Frames(60);
    EXPECT_THAT(loads, ElementsAre("Cloud wall ok"));
    // With nothing stored under its ID, the map reports the controller's name, WallMap, and not
    // the name Wall that the cache held.
    EXPECT_THAT(heard, ElementsAre("load WallMap fail"));  // not on the service
    EXPECT_TRUE(SparseMapManager::Cached("0b8f7a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b"));
    // The points went through a file and must still equal the originals exactly.
    EXPECT_EQ(hosted.PointCloud(), wall);
}

// A place in the view, from 0 to 1 with (0.5, 0.5) in the middle, and the points a hit test there
// must return.
struct HitCase {
    const char* name;
    glm::vec2 pointInView;
    std::vector<int> hits;  // indices into the map's points, in the order expected
};

class HitTest : public testing::ArTest, public ::testing::WithParamInterface<HitCase> {};

// Points straight ahead of the phone at (0, 1.5, 0), and some just off the line.
std::vector<glm::vec3> HitMap() {
    // Offsets for one metre of distance at 0.9 and 1.1 degrees, just inside and just outside the
    // one-degree limit. At two metres they have to be doubled to keep the same angle.
    const float off = std::tan(glm::radians(0.9f)), out = std::tan(glm::radians(1.1f));
    // The order is mixed on purpose of the cases: straight ahead, index 6 is at 0.5 m, 1 at 1 m, 4
    // a hair beyond 1 m, 2 just over 2 m and 0 at 3 m. Index 3 is too far off the line and 5 is
    // behind the phone.
    return {{0, 1.5f, 3},          {0, 1.5f, 1},        {2 * off, 1.5f, 2}, {2 * out, 1.5f, 2},
            {0, 1.5f + off, 1},    {0, 1.5f, -1},       {0, 1.5f, 0.5f},    {1, 2.5f, 1}};
}

TEST_P(HitTest, PointsWithinOneDegreeOfTheRayNearestFirst) {
    const HitCase& c = GetParam();
    ArRig rig = BuildArRig();
    const auto points = HitMap();
    SparseMapManager::Store({"m", "M"}, points);
    SparseMapController& map = MakeController("Map", Source::MapManager, rig.worker, "m");
    rig.worker->Localizer()->StartLocalization();
    EXPECT_TRUE(map.HitTest(c.pointInView).empty());  // not localized yet
    // Placed without a position or angle, the map sits at the world's origin, so its points keep
    // their coordinates and can be compared exactly.
    ASSERT_TRUE(rig.worker->Localize("m"));
    Frames(1);
    std::vector<glm::vec3> expected;
    for (int i : c.hits) expected.push_back(points[static_cast<size_t>(i)]);
    EXPECT_EQ(map.HitTest(c.pointInView), expected);
}

// For the second case, tan(30) is half the view's height at one metre and 0.5625 its width over
// its height. The place works out at about (2.04, 1.37), well outside 0 to 1, so a hit test must
// not clamp it. Seen from the phone, index 7 lies in direction (1, 1, 1), exactly on that ray.
INSTANTIATE_TEST_SUITE_P(
    Map, HitTest,
    ::testing::Values(HitCase{"StraightAhead", {0.5f, 0.5f}, {6, 1, 4, 2, 0}},
                      // The ray along (1, 1, 1), far outside the view's corner.
                      HitCase{"TowardsAPointOffCentre", {0.5f + 0.5f / (std::tan(glm::radians(30.f)) * 0.5625f),
                                                          0.5f + 0.5f / std::tan(glm::radians(30.f))},
                              {7}},
                      HitCase{"WhereThereIsNothing", {0.1f, 0.1f}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildTest, HitTestsFollowTheMapsPlaceInTheWorld) {
    ArRig rig = BuildArRig();
    SparseMapManager::Store({"m", "M"}, {{0, 0, 1}});
    SparseMapController& map = MakeController("Map", Source::MapManager, rig.worker, "m");
    rig.worker->Localizer()->StartLocalization();
    // The map's origin 1.5 m up and 1 m ahead, turned right: its (0, 0, 1) is at (1, 1.5, 1).
    ASSERT_TRUE(rig.worker->Localize("m", {0, 1.5f, 1}, 90));
    Frames(1);
    // Turned 45 degrees, the phone at (0, 1.5, 0) looks straight at (1, 1.5, 1). No frame follows,
    // so the hit test must use the pose as it is when called.
    World::Current().SetDevicePose({0, 1.5f, 0}, 45, 0, 0);
    // The hit is given in the map's own coordinates, not as the place in the world where the ray
    // met it.
    EXPECT_THAT(map.HitTest({0.5f, 0.5f}), ElementsAre(glm::vec3(0, 0, 1)));
}

// The index counts what a look at every point counts, for views inside, across and outside
// the cloud, up to enough; its cells out of view are never looked into.
TEST(PointCloudIndexTest, CountsInAFrustumWhatALookAtEveryPointCounts) {
    // A fixed seed, so that a failing view number can be run again with the same data.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> u(-5, 5), angle(-180, 180);
    std::vector<glm::vec3> points(20000);
    for (auto& p : points) p = {u(random), u(random) * 0.4f, u(random)};
    PointCloudIndex index(points);
    int looked = 0;
    // Accepts every point and counts the calls, which tells how many points the index really
    // looked at.
    auto all = [&](const glm::vec3&) { return ++looked, true; };
    for (int i = 0; i < 200; ++i) {
        WorldView view;
        // Every fourth view stands at (40, 0, 40), far outside the cloud, which reaches 5 at most
        // along each axis; the others stand within it.
        view.position = i % 4 == 3 ? glm::vec3(40, 0, 40) : glm::vec3(u(random), u(random) * 0.4f, u(random));
        view.rotation = DeviceRotation(angle(random), angle(random) / 4, angle(random) / 8);
        const ViewFrustum frustum(view);
        int expected = 0;
        for (const glm::vec3& p : points) expected += frustum.Contains(p);
        // The limit is far above the 20000 points, so the index has to give the full count here;
        // with a limit of 10 in the next check it must stop there.
        ASSERT_EQ(index.CountInFrustum(frustum, all, 1 << 30), expected) << "view " << i;
        ASSERT_EQ(index.CountInFrustum(frustum, all, 10), std::min(expected, 10)) << "view " << i;
    }
    // Far from the cloud and looking away, it looks at no point at all.
    WorldView away;
    away.position = {0, 0, -20};
    away.rotation = DeviceRotation(180, 0, 0);
    // The views above have used the same counter, so it starts again from 0.
    looked = 0;
    EXPECT_EQ(index.CountInFrustum(ViewFrustum(away), all, 10), 0);
    EXPECT_EQ(looked, 0);
}

TEST(PointCloudIndexTest, FindsWhatALinearScanFinds) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-5, 5);
    std::vector<glm::vec3> points(20000);
    for (auto& p : points) p = {u(random), u(random), u(random)};
    PointCloudIndex index(points);
    std::vector<uint32_t> fast, slow;
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 origin{u(random), u(random), u(random)};
        const glm::vec3 direction = glm::normalize(glm::vec3(u(random), u(random), u(random)));
        // Alternates a narrow and a wider cone, so that both few and many cells of the index are
        // involved.
        const float degrees = i % 2 ? 1.f : 5.f;
        index.Cone(origin, direction, degrees, fast);
        LinearCone(points, origin, direction, degrees, slow);
        // The lists are compared element by element, so the index must return the same points in
        // the same order as the scan, not merely the same set.
        ASSERT_EQ(fast, slow) << "ray " << i;
    }
}

}  // namespace
}  // namespace retablo
