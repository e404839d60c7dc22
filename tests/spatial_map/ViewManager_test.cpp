// The view manager: views and sessions, the selection, the point-cloud switch and the
// status read-out.
#include "spatial_map/ViewManager.h"

#include "platform/ar/CloudMaps.h"
#include "platform/ar/SparseMap.h"
#include "tests/spatial_map/MapViewsFixture.h"

#include <gmock/gmock.h>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using ::testing::ElementsAre;

// The whole read-out for a session in which no map is localized: the device and mode lines are
// filled, the last three are dashes.
constexpr const char* kNotLocalized =
    "VIO Device\n\tType: Builtin\n\tTracking Status: Tracking\nSparse Spatial Map\n\tWorking Mode: Localize\n"
    "\tLocalization Mode: Single\nLocalized Map\n\tName: -\n\tID: -\n\tPoint Cloud Count: -";

TEST(StatusReadOut, TenLinesWithTabsAndADashForWhatIsNotThereYet) {
    // Default values give a dash for the type, tracking status, name, ID and point count, but
    // leave the two mode lines empty after the colon.
    EXPECT_EQ(StatusReadOut({}), "VIO Device\n\tType: -\n\tTracking Status: -\nSparse Spatial Map\n\tWorking Mode: \n"
                                 "\tLocalization Mode: \nLocalized Map\n\tName: -\n\tID: -\n\tPoint Cloud Count: -");
    // A point count of 0 is a known value and prints as 0, not as a dash.
    StatusValues v{"AndroidService", "Limited", "Build", "KeepUpdate", "Hall", "id-1", 0};
    EXPECT_EQ(StatusReadOut(v), "VIO Device\n\tType: AndroidService\n\tTracking Status: Limited\nSparse Spatial Map\n"
                                "\tWorking Mode: Build\n\tLocalization Mode: KeepUpdate\nLocalized Map\n\tName: Hall\n"
                                "\tID: id-1\n\tPoint Cloud Count: 0");
}

TEST_F(MapViews, TheScenesViewsStartHiddenAndTheFirstFrameShowsTheListWithAnEmptyReadOut) {
    // Loaded directly because Open runs two frames, and by then the main view is already showing.
    ASSERT_TRUE(Engine::Instance().LoadSceneNow("SparseSpatialMap"));
    EXPECT_FALSE(Main().gameObject().activeSelf());
    EXPECT_FALSE(Create().gameObject().activeSelf());
    EXPECT_FALSE(Manager().EditView->activeSelf());
    EXPECT_FALSE(Manager().PreviewView->activeSelf());
    Frames(1);
    EXPECT_TRUE(Main().gameObject().activeSelf());
    EXPECT_EQ(Manager().Status->text, "");
    EXPECT_EQ(Manager().sessionObject(), nullptr);
}

TEST_F(MapViews, EachViewGetsAFreshSessionThatTheListDestroys) {
    SaveMaps({"Kitchen"});
    Open();
    Click("Canvas/MainView/Create");
    EXPECT_FALSE(Main().gameObject().activeSelf());
    // A Ref turns false once its object is destroyed, so it can be tested later where a raw
    // pointer would dangle.
    Ref<GameObject> first(Manager().sessionObject());
    ASSERT_TRUE(first);
    ASSERT_NE(Manager().mapSession(), nullptr);
    EXPECT_NE(Manager().mapSession()->builderMapController(), nullptr);
    EXPECT_EQ(Create().session(), Manager().mapSession());
    Frames(2);
    EXPECT_NE(Manager().Status->text, "");

    Click("Canvas/CreateView/BackToList");
    EXPECT_FALSE(Create().gameObject().activeSelf());
    // The manager lets go of the session at once, before a frame has run; the destroyed object and
    // the cleared read-out are checked after the next frame.
    EXPECT_EQ(Manager().mapSession(), nullptr);
    Frames(1);
    EXPECT_FALSE(first);
    EXPECT_EQ(Manager().Status->text, "");

    // Preview opens the selected maps, so a cell is tapped first; one tap gives a session with one
    // map.
    Tap(*Grid().Cells()[0]);
    Click("Canvas/MainView/Preview");
    Ref<GameObject> second(Manager().sessionObject());
    ASSERT_TRUE(second);
    EXPECT_EQ(Manager().mapSession()->Maps.size(), 1u);
    Click("Canvas/PreviewView/BackToList");
    Frames(1);
    EXPECT_FALSE(second);
    // Going back to the list also clears the selection, which leaves Edit disabled until a map is
    // tapped again.
    EXPECT_TRUE(Manager().selectedMaps().empty());
    EXPECT_FALSE(ButtonNamed("Canvas/MainView/Edit").interactable);
}

TEST_F(MapViews, WithoutALocalizedMapTheLastLinesAreDashesAndThePointCloudSwitchesHidden) {
    SaveMaps({"Kitchen"});
    Open();
    Tap(*Grid().Cells()[0]);
    Click("Canvas/MainView/Edit");
    Frames(2);
    EXPECT_EQ(Manager().Status->text, kNotLocalized);
    // Both views' switches follow the localized map, not the view that is open, so the preview's
    // switch is checked here too.
    EXPECT_FALSE(Manager().EditPointCloudUI->gameObject().activeSelf());
    EXPECT_FALSE(Manager().PreviewPointCloudUI->gameObject().activeSelf());
}

TEST_F(MapViews, EditShowsThePointCloudsAndPreviewHidesThemAndTheSwitchSkipsGoneControllers) {
    SaveMaps({"Kitchen", "Hall"});
    Open();
    // Called while the list is showing and mapSession is null, so it must return without reaching
    // for any maps.
    Manager().ShowParticle(false);  // no session: nothing to do
    Tap(*Grid().Cells()[0]);
    Click("Canvas/MainView/Edit");
    EXPECT_TRUE(Manager().EditPointCloudUI->isOn());
    ASSERT_EQ(Manager().mapSession()->Maps.size(), 1u);
    EXPECT_TRUE(Manager().mapSession()->Maps[0]->Controller->ShowPointCloud());
    Click("Canvas/EditView/BackToList");
    Frames(1);

    // Returning to the list dropped the earlier selection, so the first cell has to be tapped
    // again. The session keeps the order of the taps, which the ID check on maps[0] relies on.
    Tap(*Grid().Cells()[0]);
    Tap(*Grid().Cells()[1]);
    Click("Canvas/MainView/Preview");
    EXPECT_FALSE(Manager().PreviewPointCloudUI->isOn());
    auto& maps = Manager().mapSession()->Maps;
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_FALSE(maps[0]->Controller->ShowPointCloud());
    EXPECT_EQ(maps[0]->Meta->Map.ID, Grid().Cells()[0]->MapMeta()->Map.ID);
    // Destroys one map's controller while its entry stays in Maps. Turning the switch on then has
    // to step over that entry and still reach maps[1]; stopping at the first gone controller would
    // leave the second cloud hidden.
    GameObject::Destroy(&maps[0]->Controller->gameObject());
    Frames(1);
    Manager().PreviewPointCloudUI->SetIsOn(true);
    EXPECT_TRUE(maps[1]->Controller->ShowPointCloud());
}

TEST_F(MapViews, ALocalizedMapShowsItsNameIdAndPointsAndBothSwitches) {
    // a map hosted in an earlier run, with its description in the store
    HostedMap hosted{{CloudMapService::NewId(), "Hall"}, {{0, 1, 2}, {0.1f, 1, 2}, {0.2f, 1, 2}}, ""};
    std::string why;
    // Written straight into the cloud service's folder, with the description saved under the same
    // ID, so the preview can download the map without a scan and upload first.
    ASSERT_TRUE(CloudMapService::Write(CloudMapService::folder(), hosted, why)) << why;
    ASSERT_TRUE(MapMetaManager::Save(MapMeta({hosted.info.ID, "Hall"}, std::make_shared<MapMeta::PropList>())));
    Open();
    Tap(*Grid().Cells()[0]);
    Click("Canvas/MainView/Preview");
    Frames(90);  // the download
    // The rest depends on the map being localized, so a refusal ends the test here.
    ASSERT_TRUE(Manager().mapFrameFilter()->Localize(hosted.info.ID));
    Frames(2);
    // The name and ID are those of the hosted map, and the count of 3 matches its three points.
    EXPECT_EQ(Manager().Status->text,
              "VIO Device\n\tType: Builtin\n\tTracking Status: Tracking\nSparse Spatial Map\n\tWorking Mode: Localize\n"
              "\tLocalization Mode: Single\nLocalized Map\n\tName: Hall\n\tID: " + hosted.info.ID +
                  "\n\tPoint Cloud Count: 3");
    EXPECT_TRUE(Manager().EditPointCloudUI->gameObject().activeSelf());
    EXPECT_TRUE(Manager().PreviewPointCloudUI->gameObject().activeSelf());
    // Losing the localization must bring back exactly the dashes, although the map is still part
    // of the open session.
    Manager().mapFrameFilter()->LocalizeNone();
    Frames(2);
    EXPECT_EQ(Manager().Status->text, kNotLocalized);
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
