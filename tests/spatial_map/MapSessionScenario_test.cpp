// A map built in the room by turning the phone, uploaded, and opened in a second run with
// the same data folder: localized, with its props in place. Scenario runs through a small
// scene of an AR session, a map controller template and a prop collection.
#include "spatial_map/MapMetaManager.h"
#include "spatial_map/MapSession.h"
#include "spatial_map/PropCollection.h"
#include "tests/spatial_map/MapRunFixture.h"

#include <gmock/gmock.h>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using ::testing::HasSubstr;

// Holds a session as the view manager does: one at a time, made from the scene's worker.
class SessionHolder : public Behaviour {
public:
    // BuildMapScene sets this to the rig's worker before a script calls Build or Open, and both of
    // those hand it to the new session.
    Ref<SparseMapWorker> worker;
    Ref<SparseMapController> mapControllerTemplate;
    std::shared_ptr<MapSession> mapSession;

    // No descriptions are passed, so the session's Maps list starts empty. The new session is
    // constructed before the assignment releases the one held until then, so for a moment both can
    // exist on the same worker.
    void Build() {
        mapSession = std::make_shared<MapSession>(worker.get(), nullptr);
        mapSession->SetupMapBuilder(mapControllerTemplate.get());
    }
    void Upload(std::string name) { mapSession->Save(name, std::nullopt); }
    // The session outlives the local list it is given by pointer, so after this call it can rely
    // on the shared descriptions but not on the list itself.
    void Open() {
        const auto metas = MapMetaManager::LoadAll();
        mapSession = std::make_shared<MapSession>(worker.get(), &metas);
        mapSession->LoadMapMeta(mapControllerTemplate.get(), true);
    }
};

// The strings are the names that scripts use: "@SessionHolder.Build" runs an operation, and
// "@SessionHolder.mapSession.Maps.count" walks on from a field. Renaming one here breaks the
// scripts below.
RETABLO_CLASS(SessionHolder, Behaviour) {
    c.Field("worker", &SessionHolder::worker);
    c.Field("mapSession", &SessionHolder::mapSession);
    c.Operation("Build", &SessionHolder::Build);
    c.Operation("Upload", &SessionHolder::Upload);
    c.Operation("Open", &SessionHolder::Open);
}

// The rig comes first because the holder needs its worker. The templates are made as children of
// Props, and their names are what a stored prop is matched by, so they must agree with the names
// the test writes into the description.
void BuildMapScene() {
    retablo::testing::ArRig rig = retablo::testing::BuildArRig();
    GameObject& t = GameObject::Create("MapControllerTemplate");
    SparseMapController& controller = t.AddComponent<SparseMapController>();
    GameObject& props = GameObject::Create("Props");
    PropCollection& collection = props.AddComponent<PropCollection>();
    for (const char* name : {"Cube", "Chair"}) {
        GameObject& p = GameObject::Create(name, &props);
        collection.Templets.push_back({Ref<GameObject>(p), Ref<Sprite>(&Resources::Make<Sprite>(name))});
    }
    SessionHolder& holder = GameObject::Create("Holder").AddComponent<SessionHolder>();
    holder.worker = Ref<SparseMapWorker>(rig.worker);
    holder.mapControllerTemplate = Ref<SparseMapController>(controller);
}
// Registration runs while the program's globals are initialized, before the tests start. The
// constant is there to give the call a place to run. The string is what a script's "scene" line
// asks for.
const bool registeredMapSession = SceneManager::RegisterExtra("FixtureMapSession", BuildMapScene);

class MapScenario : public retablo::testing::MapRunTest {};

// The phone stays at a height of 1.5 and turns by 90 degrees at a time, with a frame after each
// pose so the worker can take in that view. The point count reached here, 1006, is expected again
// when the map is opened in the second run. Upload returns while the map is still being saved,
// which is why IsSaving is checked on both sides of the wait.
constexpr const char* kBuildAndUpload = R"(
scene FixtureMapSession
call @SessionHolder.Build
expect @SparseMapWorker.WorkingMode Build
frames 1
device 0 1.5 0 90 10 0
frames 1
device 0 1.5 0 180 10 0
frames 1
device 0 1.5 0 270 10 0
frames 1
expect @SparseMapWorker.LocalizedMap.PointCloudCount 1006
call @SessionHolder.Upload "Room map"
expect @SessionHolder.mapSession.IsSaving true
wait 1
expect @SessionHolder.mapSession.IsSaving false
expect @SessionHolder.mapSession.Saved true
expect popup "Map Generated" 3
)";

// The two runs share the data folder and the cloud service. In between, the test edits the stored
// description through MapMetaManager, which works because Run points the store at that folder
// again before it returns.
TEST_F(MapScenario, AMapBuiltAndUploadedOpensInTheNextRunWithItsProps) {
    auto r = Run(kBuildAndUpload);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    auto metas = MapMetaManager::LoadAll();
    ASSERT_EQ(metas.size(), 1u);
    // Props placed in the edit view: one on the table, one on the floor.
    metas[0]->Props->push_back({"Cube", {0, 0.8f, 1.6f}, {0, 0, 0, 1}, {0.1f, 0.1f, 0.1f}});
    // The rotation is a quaternion of 90 degrees about y: the half angle is 45 degrees, whose sine
    // and cosine are both 0.7071068. The second run reads it back as eulerAngles 0 90 0.
    metas[0]->Props->push_back({"Chair", {1, 0, 2}, {0, 0.7071068f, 0, 0.7071068f}, {1, 1, 1}});
    ASSERT_TRUE(MapMetaManager::Save(*metas[0]));
    // The ID is known once the upload has been stored, so it is read here and spliced into the
    // second script.
    const std::string id = metas[0]->Map.ID;

    // The extra 0.02 in the wait covers the frame in which the download starts. The colours are
    // bytes over 255: 11 and 205 give 0.0431373 and 0.803922 while localized, 163 and 236 give
    // 0.639216 and 0.92549 once stopped. The last localize puts the map at (1, 0, 0) turned by 90
    // degrees, so the cube's local (0, 0.8, 1.6) turns to (1.6, 0.8, 0) and ends at (2.6, 0.8, 0).
    r = Run(R"(
scene FixtureMapSession
call @SessionHolder.Open
expect @SparseMapWorker.WorkingMode Localize
expect @SessionHolder.mapSession.Maps.count 1
expect @SessionHolder.mapSession.Maps[0].Meta.Map.Name "Room map"
expect @SessionHolder.mapSession.Maps[0].Props.count 0
# The download starts at the worker's next frame and takes a second.
wait 1.02
expect popup "Load map {name = Room map, id = )" + id + R"(} into SparseWorker\n => True" 3
expect popup "Localized map {name = Room map}" 3
expect @SparseMapWorker.LocalizedMap.MapName "Room map"
expect @SessionHolder.mapSession.Maps[0].Controller.PointCloudCount 1006
expect @SessionHolder.mapSession.Maps[0].Controller.PointCloudStartColor 0.0431373 0.803922 1 1
expect @SessionHolder.mapSession.Maps[0].Props.count 2
expect @SessionHolder.mapSession.Maps[0].Props[0].name Cube
expect @SessionHolder.mapSession.Maps[0].Props[0].position 0 0.8 1.6
expect @SessionHolder.mapSession.Maps[0].Props[1].parent MapControllerTemplate
expect @SessionHolder.mapSession.Maps[0].Props[1].eulerAngles 0 90 0
device 0 1.5 0 0 -90 0
frames 30
expect popup "Stopped localize map {name = Room map}" 3
expect @SessionHolder.mapSession.Maps[0].Controller.PointCloudStartColor 0.639216 0.92549 1 1
expect @SparseMapWorker.LocalizedMap none
localize )" + id + R"( 1 0 0 90
frames 1
expect @SessionHolder.mapSession.Maps[0].Props[0].position 2.6 0.8 0
dump @SessionHolder.mapSession.Maps[0].Meta
)");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_THAT(r.out, HasSubstr("@SessionHolder.mapSession.Maps[0].Meta.Map = {ID = " + id + ", Name = Room map}"));
}

// The rejection applies to one upload, so the same call succeeds the second time without being
// reset. The shorter cloud delay is what lets a wait of 0.5 be enough for it.
TEST_F(MapScenario, ARejectedUploadAndAFailedDownloadSayWhy) {
    auto r = Run(R"(
scene FixtureMapSession
call @SessionHolder.Build
frames 2
cloud reject "map too small"
call @SessionHolder.Upload Tiny
wait 1
expect popup "Fail to generate Map\n error: map too small" 5
expect @SessionHolder.mapSession.Saved false
cloud delay 0.5
call @SessionHolder.Upload Tiny
wait 0.5
expect popup "Map Generated" 3
)");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // A single map on the service shows that the rejected upload left nothing there.
    ASSERT_EQ(CloudMapService::List(cloud).size(), 1u);

    // The ID in the expected popup is read from the store while the script's text is being put
    // together, before the second run begins.
    r = Run(R"(
scene FixtureMapSession
cloud fail-load "no network"
call @SessionHolder.Open
wait 1.02
expect @SessionHolder.mapSession.Maps[0].Controller.Loaded false
expect @SparseMapWorker.LocalizedMap none
expect popup "Load map {name = Tiny, id = )" + MapMetaManager::LoadAll()[0]->Map.ID +
           R"(} into SparseWorker\n => False <no network>" 5
)");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

TEST_F(MapScenario, DumpsShowTheWorkerAndTheSessionFieldByField) {
    auto r = Run("scene FixtureMapSession\ncall @SessionHolder.Build\nframes 1\ndump @SparseMapWorker\n"
                 "dump @SessionHolder.mapSession\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The newline in each expected string pins the whole value, so a longer value that merely
    // starts the same way does not match.
    EXPECT_THAT(r.out, HasSubstr("@SparseMapWorker.WorkingMode = Build\n"));
    EXPECT_THAT(r.out, HasSubstr("@SparseMapWorker.TrackingStatus = Tracking\n"));
    EXPECT_THAT(r.out, HasSubstr("@SessionHolder.mapSession.Maps = []\n"));
    EXPECT_THAT(r.out, HasSubstr("@SessionHolder.mapSession.IsSaving = false\n"));
}

// The script's fault is on its second line, and the error names it as "map.scenario:2", where the
// file name is the default that Run passes on.
TEST_F(MapScenario, LocalizingAMapThatIsNotOpenStopsTheRun) {
    auto r = Run("scene FixtureMapSession\nlocalize 1234\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("map.scenario:2: the sparse-map worker has no opened map 1234"));
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
