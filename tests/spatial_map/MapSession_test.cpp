// The map session: building and uploading a map, opening saved maps with their props,
// localizing, hit tests, the cache and disposal; and the prop collection and its cells.
#include "spatial_map/MapSession.h"
#include "spatial_map/MapMetaManager.h"
#include "spatial_map/PropCellController.h"
#include "spatial_map/PropCollection.h"
#include "tests/platform/ar/ArFixture.h"

#include <gmock/gmock.h>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using retablo::testing::ArRig;
using retablo::testing::BuildArRig;
using Source = SparseMapController::DataSource;

// Popups are compared as whole strings, so this must match the session's text to the letter. It is
// expected once after each successful load, for 5 seconds.
constexpr const char* kLoadNotice =
    "Notice: load map will not trigger a download in this sample.\n"
    "The map comes from the SDK's local map cache, which is never cleared on its own.\n"
    "The cloud service's count of map requests does not rise; the SDK maker's website tells more.";
// Expected as the last popup of an upload the service accepted, even when the description could
// not be written.
constexpr const char* kNameNotice =
    "Notice: map name can be changed on website,\n"
    "while the SDK side will not get updated until map cache cleared and a re-download has been triggered.";

// An AR session, a map controller template and a prop collection of "Cube", "Chair" and a
// second "Cube" (each template marked by a child naming it).
class MapSessionTest : public retablo::testing::ArTest {
protected:
    void SetUp() override {
        ArTest::SetUp();
        MapMetaManager::ResetRootForTests();
        rig = BuildArRig();
        GameObject& t = GameObject::Create("MapControllerTemplate");
        controllerTemplate = &t.AddComponent<SparseMapController>();
        GameObject& props = GameObject::Create("Props");
        collection = &props.AddComponent<PropCollection>();
        for (const char* name : {"Cube", "Chair", "Cube"}) {
            GameObject& p = GameObject::Create(name, &props);
            // The list is empty just for the first template, so the first Cube gets the child
            // "First" while Chair and the second Cube get "Later". That child tells which Cube a
            // prop was copied from.
            GameObject::Create(collection->Templets.empty() ? "First" : "Later", &p);
            collection->Templets.push_back({Ref<GameObject>(p), Ref<Sprite>(&Resources::Make<Sprite>(name))});
        }
    }
    // One test installs a hook that refers to a counter on its own stack. Left in place, the hook
    // would be called by later tests after that counter is gone.
    void TearDown() override {
        MapMetaManager::SetSaveStepHookForTests(nullptr);
        ArTest::TearDown();
    }

    // A saved description whose map is in the device's cache: points on the front wall.
    std::shared_ptr<MapMeta> Cached(const std::string& id, const std::string& name,
                                    std::vector<MapMeta::PropInfo> props = {}) {
        std::vector<glm::vec3> wall;
        // Thirty points run from (-0.3, 1.4, 3) to (0.28, 1.69, 3), in a slanting line at the
        // depth of the wall.
        for (int i = 0; i < 30; ++i) wall.push_back({-0.3f + 0.02f * i, 1.4f + 0.01f * i, 3});
        // With the map in the cache, its load is answered in the worker's next frame. A map that
        // is missing from the cache has to be downloaded, which takes many frames.
        SparseMapManager::Store({id, name}, wall);
        return std::make_shared<MapMeta>(MapSource{id, name},
                                         std::make_shared<MapMeta::PropList>(std::move(props)));
    }
    // Each prop gets a quarter turn about y and a scale of 2, so that a rebuilt prop can be told
    // from one left with its template's own pose.
    static MapMeta::PropInfo Prop(const std::string& name, glm::vec3 at) {
        return {name, {at.x, at.y, at.z}, {0, 0.7071068f, 0, 0.7071068f}, {2, 2, 2}};
    }
    // Reads the popups from the timeline in the order they were shown, each with its display time
    // in seconds. Reading does not clear them, so a test with several steps sees the popups of the
    // earlier steps too.
    std::vector<std::pair<std::string, double>> Popups() const {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : Events(TimelineKind::Popup)) out.emplace_back(e.text, e.seconds);
        return out;
    }
    // The template is a controller as well, so the count is 1 when no session has made any.
    static size_t Controllers() {
        size_t n = 0;
        // Counted one by one: GCC 12 at -O3 takes size() of the returned list for a use after free.
        for (GameObject* r : Engine::Instance().Roots())
            for ([[maybe_unused]] SparseMapController* c : r->GetComponentsInChildren<SparseMapController>(true)) ++n;
        return n;
    }

    ArRig rig;
    // The objects behind these two pointers belong to the scene built in SetUp, so tests use them
    // but do not delete them.
    SparseMapController* controllerTemplate = nullptr;
    PropCollection* collection = nullptr;
};

// The comparison is of pointers: the entry must hold the very description it was given, so that a
// change made through one is seen through the other. Controllers and props do not exist until
// LoadMapMeta runs.
TEST_F(MapSessionTest, TheConstructorSharesTheDescriptionsAndNoneMakesNoEntries) {
    auto a = Cached("a", "A");
    std::vector<std::shared_ptr<MapMeta>> metas{a};
    MapSession session(rig.worker, &metas);
    ASSERT_EQ(session.Maps.size(), 1u);
    EXPECT_EQ(session.Maps[0]->Meta, a);
    EXPECT_FALSE(session.Maps[0]->Controller);
    EXPECT_THAT(session.Maps[0]->Props, IsEmpty());
    EXPECT_THAT(MapSession(rig.worker, nullptr).Maps, IsEmpty());
}

TEST_F(MapSessionTest, OneMapLeavesTheLocalizationModeAloneAndTwoSetKeepUpdate) {
    auto a = Cached("a", "A"), b = Cached("b", "B");
    for (size_t count : {1u, 2u}) {
        // Each round starts from Single, so KeepUpdate at the end can come from nowhere but the
        // session.
        rig.worker->LocalizationMode = SparseMapLocalizationMode::Single;
        std::vector<std::shared_ptr<MapMeta>> metas{a, b};
        metas.resize(count);
        MapSession session(rig.worker, &metas);
        session.LoadMapMeta(controllerTemplate, true);
        EXPECT_EQ(rig.worker->LocalizationMode,
                  count == 1 ? SparseMapLocalizationMode::Single : SparseMapLocalizationMode::KeepUpdate);
        EXPECT_EQ(rig.worker->MapControllers().size(), count);
        for (auto& entry : session.Maps) {
            ASSERT_TRUE(entry->Controller);
            EXPECT_EQ(entry->Controller->SourceType, Source::MapManager);
            EXPECT_EQ(entry->Controller->MapManagerSource.ID, entry->Meta->Map.ID);
            EXPECT_EQ(entry->Controller->MapWorker(), rig.worker);
            EXPECT_TRUE(entry->Controller->ShowPointCloud());
        }
        // Disposed controllers go at the end of the frame. Without this step and the frame after
        // it, the second round could find the first round's controller on the worker beside its
        // own two.
        session.Dispose();
        Frames(1);
    }
}

// An empty list and a missing worker are different cases: the first still starts the localizer,
// while the second makes LoadMapMeta return without creating a controller. A worker with its
// localizer switched off is treated like a missing one.
TEST_F(MapSessionTest, AnEmptyListStillStartsLocalizationAndNoWorkerOrLocalizerDoesNothing) {
    std::vector<std::shared_ptr<MapMeta>> none;
    MapSession empty(rig.worker, &none);
    empty.LoadMapMeta(controllerTemplate, true);
    EXPECT_EQ(Controllers(), 1u);  // the template only
    EXPECT_TRUE(rig.worker->Localizer()->running());

    std::vector<std::shared_ptr<MapMeta>> one{Cached("a", "A")};
    MapSession noWorker(nullptr, &one);
    noWorker.LoadMapMeta(controllerTemplate, true);
    // This is switched off after the first session has been checked, because that check needs the
    // localizer running.
    rig.worker->UseLocalizer = false;
    MapSession noLocalizer(rig.worker, &one);
    noLocalizer.LoadMapMeta(controllerTemplate, false);
    EXPECT_EQ(Controllers(), 1u);
    EXPECT_FALSE(noWorker.Maps[0]->Controller || noLocalizer.Maps[0]->Controller);
}

// Map A lists Cube, Lamp and Chair. Lamp has no template, so it is logged and skipped, and A ends
// with two props whose positions in the list no longer match the description's: Chair is third
// there but second in Props.
TEST_F(MapSessionTest, PropsAreRebuiltUnderTheirOwnMapsControllerFromTheFirstTemplateOfTheirName) {
    std::vector<std::shared_ptr<MapMeta>> metas{
        Cached("a", "A", {Prop("Cube", {1, 0, 2}), Prop("Lamp", {0, 0, 0}), Prop("Chair", {0, 1, 0})}),
        Cached("b", "B", {Prop("Chair", {3, 0, 0})})};
    MapSession session(rig.worker, &metas);
    session.LoadMapMeta(controllerTemplate, false);
    EXPECT_THAT(Popups(), IsEmpty());  // nothing loads before the worker's next frame
    Frames(1);

    // The order is part of the check: each map's load result is followed by its notice, A before
    // B, and localization is reported after both loads.
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{"Load map {name = A, id = a} into SparseWorker\n => True", 3},
                                      std::pair<std::string, double>{kLoadNotice, 5},
                                      std::pair<std::string, double>{"Load map {name = B, id = b} into SparseWorker\n => True", 3},
                                      std::pair<std::string, double>{kLoadNotice, 5},
                                      // The phone sees both maps' points; it localizes against the first.
                                      std::pair<std::string, double>{"Localized map {name = A}", 3}));
    EXPECT_THAT(Logs(), ElementsAre("Missing prop templet: Lamp"));
    const auto& a = *session.Maps[0];
    const auto& b = *session.Maps[1];
    ASSERT_EQ(a.Props.size(), 2u);
    ASSERT_EQ(b.Props.size(), 1u);
    // Props hang under the controller of their own map, so their stored positions are local to
    // that map and move with it when it is localized.
    for (auto& p : a.Props) EXPECT_EQ(p->parent(), &a.Controller->gameObject());
    EXPECT_EQ(b.Props[0]->parent(), &b.Controller->gameObject());
    EXPECT_EQ(a.Props[0]->name(), "Cube");
    EXPECT_EQ(a.Props[0]->transform().GetChild(0).gameObject().name(), "First");
    EXPECT_EQ(a.Props[0]->transform().localPosition(), glm::vec3(1, 0, 2));
    EXPECT_EQ(a.Props[0]->transform().localScale(), glm::vec3(2, 2, 2));
    // The stored w of 0.7071068 is the cosine of half the angle, which gives 90 degrees. The
    // tolerance takes up the rounding of the stored digits.
    EXPECT_NEAR(glm::angle(a.Props[0]->transform().localRotation()), glm::radians(90.f), 1e-5);
    EXPECT_EQ(b.Props[0]->name(), "Chair");
    // The false passed to LoadMapMeta is what hides the point cloud.
    EXPECT_FALSE(b.Controller->ShowPointCloud());
}

// The map "gone" was never put in the cache, so its load becomes a download, and that is the
// request told to fail. The frames run cover the one that starts the download and those it takes.
// The controller stays after the failure, but the Cube in the description is not placed.
TEST_F(MapSessionTest, AFailedLoadShowsItsStatusAndPlacesNothing) {
    std::vector<std::shared_ptr<MapMeta>> metas{
        std::make_shared<MapMeta>(MapSource{"gone", "Gone"},
                                  std::make_shared<MapMeta::PropList>(MapMeta::PropList{Prop("Cube", {})}))};
    CloudMapService::FailNextDownload("timed out");
    MapSession session(rig.worker, &metas);
    session.LoadMapMeta(controllerTemplate, true);
    Frames(61);
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{
                              "Load map {name = Gone, id = gone} into SparseWorker\n => False <timed out>", 5}));
    EXPECT_THAT(session.Maps[0]->Props, IsEmpty());
    EXPECT_TRUE(session.Maps[0]->Controller);
}

TEST_F(MapSessionTest, LocalizedAndStoppedShowInPopupsAndThePointCloudsColour) {
    std::vector<std::shared_ptr<MapMeta>> metas{Cached("a", "A")};
    World::Current().SetDevicePose({0, 1.5f, 0}, 180, 0, 0);  // facing away: found only when forced
    MapSession session(rig.worker, &metas);
    session.LoadMapMeta(controllerTemplate, true);
    SparseMapController& c = *session.Maps[0]->Controller;
    // Kept to show that the localized colour is really a change and not the colour the controller
    // already had.
    const Color before = c.GetPointCloudParticleParameter().StartColor;
    ASSERT_TRUE(rig.worker->Localize("a"));
    Frames(1);
    EXPECT_EQ(c.GetPointCloudParticleParameter().StartColor, Color::FromBytes(11, 205, 255, 255));
    EXPECT_NE(before, Color::FromBytes(11, 205, 255, 255));
    rig.worker->LocalizeNone();
    Frames(1);
    EXPECT_EQ(c.GetPointCloudParticleParameter().StartColor, Color::FromBytes(163, 236, 255, 255));
    const auto popups = Popups();
    // The first two popups are the load result and its notice, so the localization messages come
    // third and fourth.
    ASSERT_EQ(popups.size(), 4u);
    EXPECT_EQ(popups[2], (std::pair<std::string, double>{"Localized map {name = A}", 3}));
    EXPECT_EQ(popups[3], (std::pair<std::string, double>{"Stopped localize map {name = A}", 3}));
}

// Destroying the session marks its controllers for removal, but they live on until the frame ends
// and could still raise events in that time. The handlers must therefore be detached, or they
// would reach into a session that no longer exists.
TEST_F(MapSessionTest, AControllerThatOutlivesItsSessionForAFrameRaisesIntoNothing) {
    std::vector<std::shared_ptr<MapMeta>> metas{Cached("a", "A", {Prop("Cube", {})})};
    auto session = std::make_unique<MapSession>(rig.worker, &metas);
    session->LoadMapMeta(controllerTemplate, true);
    Ref<SparseMapController> controller = session->Maps[0]->Controller;
    session.reset();  // its controllers go at the end of the frame
    ASSERT_TRUE(controller);
    // The three events are raised by hand, without a frame in between. A handler still attached
    // would show a popup.
    controller->MapLoad.Invoke(SparseMapInfo{"a", "A"}, true, "");
    controller->MapLocalized.Invoke();
    controller->MapStopLocalize.Invoke();
    EXPECT_THAT(Popups(), IsEmpty());
    Frames(1);
    EXPECT_FALSE(controller);
}

class SaveTest : public MapSessionTest {
protected:
    // A session that has built a map from the room.
    std::unique_ptr<MapSession> Building() {
        // The two frames let the worker collect points from the room before a test goes on to save
        // them.
        auto s = std::make_unique<MapSession>(rig.worker, nullptr);
        s->SetupMapBuilder(controllerTemplate);
        Frames(2);
        return s;
    }
};

TEST_F(SaveTest, ASuccessfulUploadStoresTheDescriptionAndSaysSo) {
    auto session = Building();
    SparseMapController* builder = session->builderMapController();
    ASSERT_TRUE(builder);
    // The session builds with a copy, so the template stays unused and can serve the next session.
    EXPECT_NE(builder, controllerTemplate);
    EXPECT_EQ(builder->SourceType, Source::MapBuilder);
    EXPECT_EQ(rig.worker->BuilderMapController(), builder);
    EXPECT_TRUE(builder->ShowPointCloud());
    EXPECT_GT(builder->PointCloud().size(), 20u);

    session->Save("Room", std::nullopt);
    EXPECT_TRUE(session->IsSaving());
    // Sixty frames are enough for the service's answer, and IsSaving was still true before them.
    Frames(60);
    EXPECT_FALSE(session->IsSaving());
    EXPECT_TRUE(session->Saved());
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{"Map Generated", 3},
                                      std::pair<std::string, double>{kNameNotice, 5}));
    const auto saved = MapMetaManager::LoadAll();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->Map.Name, "Room");
    EXPECT_EQ(saved[0]->Map.ID, builder->MapInfo()->ID);
    // A new description has an empty list of props rather than none at all, so the list can be
    // read without a null check here.
    EXPECT_THAT(*saved[0]->Props, IsEmpty());
    ASSERT_EQ(CloudMapService::List(cloud).size(), 1u);
    EXPECT_EQ(CloudMapService::List(cloud)[0].points, builder->PointCloud().size());
}

struct FailureCase {
    const char* name;
    // A plain function pointer is enough because the cases' lambdas capture nothing. It is called
    // once the map is built and before Save, since it affects the next upload.
    void (*inject)();
    const char* popup;
    // Zero means that the answer must already be there when Save returns, with no frame run at
    // all.
    int framesToAnswer;
};

class SaveFailure : public SaveTest, public ::testing::WithParamInterface<FailureCase> {};

// A failure shows one popup for 5 seconds, leaves both IsSaving and Saved false, and must not
// store a description for a map the service does not have.
TEST_P(SaveFailure, EndsInTheFailedStateWithTheReason) {
    const FailureCase& c = GetParam();
    auto session = Building();
    c.inject();
    session->Save("Room", std::nullopt);
    Frames(c.framesToAnswer);
    EXPECT_FALSE(session->IsSaving());
    EXPECT_FALSE(session->Saved());
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{c.popup, 5}));
    EXPECT_THAT(MapMetaManager::LoadAll(), IsEmpty());
}

// An empty reason gives the bare message without an error line. The case names become part of the
// test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Upload, SaveFailure,
    ::testing::Values(
        FailureCase{"RejectedWithoutText", [] { CloudMapService::RejectNextUpload(""); }, "Fail to generate Map", 60},
        FailureCase{"RejectedWithText", [] { CloudMapService::RejectNextUpload("quota exceeded"); },
                    "Fail to generate Map\n error: quota exceeded", 60},
        // A request that raises is answered at once.
        FailureCase{"RequestRaises", [] { CloudMapService::RaiseOnNextUpload("offline"); }, "Fail to host map: offline",
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

struct LeftUpload {
    const char* name;
    const char* reject;  // none: the service takes the map
    // The popups in the order expected, each with its seconds. They are the same as for a session
    // that is still there.
    std::vector<std::pair<std::string, double>> popups;
    // How many descriptions the store holds afterwards: 1 when the map was taken, 0 when it was
    // rejected.
    size_t descriptions;
};

class UploadLeft : public SaveTest, public ::testing::WithParamInterface<LeftUpload> {};

// A session disposed mid-upload (the user went back to the list) leaves the upload to
// finish: the answer comes through the builder's controller, which waits out of sight and
// goes once it has answered.
TEST_P(UploadLeft, ByItsDisposedSessionIsAnsweredAsTheSessionWouldHaveBeenAndItsControllerGoes) {
    const LeftUpload& c = GetParam();
    auto session = Building();
    if (c.reject) CloudMapService::RejectNextUpload(c.reject);
    session->Save("Room", std::nullopt);
    // Taken before the session goes, since the controller can't be asked for afterwards. The Ref
    // turns false once the object is destroyed, which the test relies on below.
    Ref<SparseMapController> builder(session->builderMapController());
    session->Dispose();
    session.reset();
    // One frame is enough to remove a controller that was destroyed in the ordinary way. That this
    // one is still there, hidden and detached from the worker, shows it is waiting for the answer.
    Frames(1);
    ASSERT_TRUE(builder);
    EXPECT_FALSE(builder->ShowPointCloud());
    EXPECT_EQ(builder->MapWorker(), nullptr);
    EXPECT_EQ(rig.worker->BuilderMapController(), nullptr);
    // The answer arrives during these frames, and the controller is gone by the end of them.
    Frames(60);
    EXPECT_FALSE(builder);
    EXPECT_EQ(Popups(), c.popups);
    EXPECT_EQ(MapMetaManager::LoadAll().size(), c.descriptions);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UploadLeft,
    ::testing::Values(LeftUpload{"Taken", nullptr, {{"Map Generated", 3}, {kNameNotice, 5}}, 1},
                      LeftUpload{"Rejected", "busy", {{"Fail to generate Map\n error: busy", 5}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an upload to wait for, Dispose gives up the builder's controller. A later Save finds no
// builder and reports that as a failed request instead of starting an upload.
TEST_F(SaveTest, ADisposedSessionWithNoUploadUnderWayTakesItsBuilderAtOnceAndUploadsNoMore) {
    auto session = Building();
    Ref<SparseMapController> builder(session->builderMapController());
    session->Dispose();
    session->Save("Room", std::nullopt);
    // Long enough for an upload to have been answered, so an empty service afterwards means that
    // none was sent.
    Frames(60);
    EXPECT_FALSE(builder);
    EXPECT_FALSE(session->IsSaving());
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{"Fail to host map: the session has no map builder", 5}));
    EXPECT_TRUE(CloudMapService::List(cloud).empty());
}

// Both uploads go through the same builder controller. If the first Save left its handler
// attached, the second answer would be handled twice and "Map Generated" would appear two times.
TEST_F(SaveTest, ARetryAfterARejectionIsAnsweredOnce) {
    auto session = Building();
    CloudMapService::RejectNextUpload("busy");
    session->Save("Room", std::nullopt);
    Frames(60);
    session->Save("Room", std::nullopt);
    Frames(60);
    EXPECT_TRUE(session->Saved());
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{"Fail to generate Map\n error: busy", 5},
                                      std::pair<std::string, double>{"Map Generated", 3},
                                      std::pair<std::string, double>{kNameNotice, 5}));
    EXPECT_EQ(MapMetaManager::LoadAll().size(), 1u);
}

TEST_F(SaveTest, AnUploadWhoseDescriptionCannotBeWrittenSaysSo) {
    auto session = Building();
    // Every write goes through the one fault hook: the first rename is the cloud's, of the map.
    int renames = 0;
    // The hook returns an error number to make a step fail, or 0 to let it pass. The counter rises
    // just on "rename" steps: the cloud's rename makes it 1 and passes, the description's makes it
    // 2 and fails with ENOSPC.
    MapMetaManager::SetSaveStepHookForTests([&](std::string_view step) { return step == "rename" && ++renames == 2 ? ENOSPC : 0; });
    session->Save("Room", std::nullopt);
    Frames(60);
    EXPECT_TRUE(session->Saved());  // the map is on the service
    // The success message still comes first, the failed write is reported between it and the name
    // notice, and the upload is not taken back.
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{"Map Generated", 3},
                                      std::pair<std::string, double>{kDescriptionNotSaved, 5},
                                      std::pair<std::string, double>{kNameNotice, 5}));
}

TEST_F(MapSessionTest, AHitTestGivesTheFirstPointInTheWorldAndNothingBeforeLocalizing) {
    // Points ahead of the phone; the map's origin is placed 1 m to the right when localized.
    SparseMapManager::Store({"a", "A"}, {{-1, 1.5f, 4}, {-1, 1.5f, 2}, {-1, 1.5f, 3}});
    std::vector<std::shared_ptr<MapMeta>> metas{
        std::make_shared<MapMeta>(MapSource{"a", "A"}, std::make_shared<MapMeta::PropList>())};
    MapSession session(rig.worker, &metas);
    EXPECT_FALSE(session.HitTestOne({0.5f, 0.5f}));
    session.LoadMapMeta(controllerTemplate, true);
    Frames(1);
    EXPECT_FALSE(session.HitTestOne({0.5f, 0.5f}));  // loaded, but not localized
    // With the origin at (1, 0, 0), the map's point (-1, 1.5, 2) lies at (0, 1.5, 2) in the world,
    // straight ahead of the phone.
    ASSERT_TRUE(rig.worker->Localize("a", {1, 0, 0}));
    Frames(1);
    const auto hit = session.HitTestOne({0.5f, 0.5f});
    ASSERT_TRUE(hit);
    // The three points lie one behind another at depths 4, 2 and 3. The hit is the one at 2, which
    // is second in the stored list, so the choice goes by distance and not by list order.
    EXPECT_NEAR(glm::distance(*hit, glm::vec3(0, 1.5f, 2)), 0, 1e-5);
    // A point near the corner of the view has no map point behind it, so the result is empty even
    // though the map is localized.
    EXPECT_FALSE(session.HitTestOne({0.9f, 0.9f}));
    EXPECT_FALSE(MapSession(nullptr, nullptr).HitTestOne({0.5f, 0.5f}));
}

// The unavailable case has to come first, while there is still a map in the cache that could be
// lost. The same call then empties the cache once the device has one.
TEST_F(MapSessionTest, ClearCacheEmptiesTheCacheWhereTheDeviceHasOne) {
    Cached("a", "A");
    SparseMapManager::SetAvailableForTests(false);
    MapSession::ClearCache();
    EXPECT_EQ(SparseMapManager::CachedCount(), 1u);
    SparseMapManager::SetAvailableForTests(true);
    MapSession::ClearCache();
    EXPECT_EQ(SparseMapManager::CachedCount(), 0u);
}

TEST_F(MapSessionTest, DisposeSkipsWhatIsAlreadyGoneAndAnUndisposedSessionCleansUpToo) {
    std::vector<std::shared_ptr<MapMeta>> metas{Cached("a", "A", {Prop("Cube", {}), Prop("Chair", {})}),
                                                Cached("b", "B")};
    auto session = std::make_unique<MapSession>(rig.worker, &metas);
    session->LoadMapMeta(controllerTemplate, true);
    Frames(1);
    // This prop is left alone until Dispose, so its disappearance shows that Dispose went on past
    // the entries already destroyed.
    Ref<GameObject> kept = session->Maps[0]->Props[1];
    GameObject::Destroy(session->Maps[0]->Props[0].get());
    GameObject::Destroy(&session->Maps[1]->Controller->gameObject());
    // The frame completes both removals, so Dispose meets references whose objects are gone: one
    // prop of map A and the whole controller of map B.
    Frames(1);
    session->Dispose();
    Frames(1);
    EXPECT_FALSE(kept);
    EXPECT_FALSE(session->Maps[0]->Controller);
    // Dispose destroys the objects but keeps the entries, so a list's size says nothing about
    // whether its props are still alive.
    EXPECT_EQ(session->Maps.size(), 2u);  // the lists stay
    EXPECT_EQ(session->Maps[0]->Props.size(), 2u);
    EXPECT_EQ(Controllers(), 1u);

    auto builder = std::make_unique<MapSession>(rig.worker, nullptr);
    builder->SetupMapBuilder(controllerTemplate);
    // The template and the builder's copy make two.
    EXPECT_EQ(Controllers(), 2u);
    // Dispose is not called here: the destructor has to remove the builder's controller, which
    // then goes with the next frame.
    builder.reset();
    Frames(1);
    EXPECT_EQ(Controllers(), 1u);
}

TEST_F(MapSessionTest, ACellIsGreyWhilePressedAndReportsDownAndUp) {
    EXPECT_EQ(PropCollection::Instance.get(), collection);
    GameObject& g = GameObject::Create("Cell");
    Image& icon = g.AddComponent<Image>();
    PropCellController& cell = g.AddComponent<PropCellController>();
    cell.Icon = Ref<Image>(icon);
    // Entry 1 is Chair. The cell takes both its picture and the template it reports from that
    // entry.
    cell.SetData(collection->Templets[1]);
    EXPECT_EQ(icon.sprite.get(), collection->Templets[1].Icon.get());
    EXPECT_EQ(cell.Templet().Object.get(), collection->Templets[1].Object.get());
    std::vector<std::string> heard;
    // The listeners note the icon's red value at the moment they are called. Hearing 0.5 on down
    // and 1 on up shows that the cell changes the colour before it raises the event; to_string
    // writes six decimals.
    cell.PointerDown.Add([&] { heard.push_back("down " + std::to_string(icon.color.r)); });
    cell.PointerUp.Add([&] { heard.push_back("up " + std::to_string(icon.color.r)); });
    EventSystem::Execute(g, PointerEvent::Down);
    EXPECT_EQ(icon.color, (Color{0.5f, 0.5f, 0.5f, 1}));
    EventSystem::Execute(g, PointerEvent::Up);
    EXPECT_EQ(icon.color, (Color{1, 1, 1, 1}));
    EXPECT_THAT(heard, ElementsAre("down 0.500000", "up 1.000000"));
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
