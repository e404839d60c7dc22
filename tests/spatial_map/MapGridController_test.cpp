// The main view's map list: cells from the store, selection, delete, clear, the grid's
// sizes and the Create button's pulse.
#include "spatial_map/MapGridController.h"

#include "platform/engine/Time.h"
#include "tests/spatial_map/MapViewsFixture.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Color kBlue{0.2f, 0.58f, 0.99f, 1};
constexpr Color kWhite{1, 1, 1, 1};

MapCellController& Cell(int i) { return *ViewManager::Instance->MainView->MapGrid->Cells()[static_cast<size_t>(i)]; }

TEST_F(MapViews, CellsShowTheStoredMapsInTheStoresOrderAndSelectionFollowsListOrder) {
    SaveMaps({"Kitchen", "Hall", "Attic"});
    std::vector<std::string> order;
    for (auto& m : MapMetaManager::LoadAll()) order.push_back(m->Map.Name);
    Open();
    ASSERT_EQ(Grid().CellCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Cell(i).text()->text, order[static_cast<size_t>(i)]);
    EXPECT_FALSE(ButtonNamed("Canvas/MainView/Edit").interactable);
    EXPECT_FALSE(ButtonNamed("Canvas/MainView/Preview").interactable);

    // none, one, two selected; picked out of order, handed over in list order
    struct Step {
        int tap;
        std::vector<std::string> selected;
        bool edit, preview;
    };
    const Step steps[] = {
        {2, {order[2]}, true, true},
        {0, {order[0], order[2]}, false, true},
        {2, {order[0]}, true, true},
        {0, {}, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tap);
        Tap(Cell(s.tap));
        EXPECT_EQ(Selected(), s.selected);
        EXPECT_EQ(ButtonNamed("Canvas/MainView/Edit").interactable, s.edit);
        EXPECT_EQ(ButtonNamed("Canvas/MainView/Preview").interactable, s.preview);
    }
}

TEST_F(MapViews, ATapFlipsACellsLookAndItsDeleteButton) {
    SaveMaps({"Kitchen"});
    Open();
    MapCellController& cell = Cell(0);
    EXPECT_EQ(cell.sprite()->color, kWhite);
    EXPECT_EQ(cell.text()->color, kBlue);
    EXPECT_FALSE(cell.DeleteButton->gameObject().activeSelf());
    Tap(cell);
    EXPECT_TRUE(cell.Selected());
    EXPECT_EQ(cell.sprite()->color, kBlue);
    EXPECT_EQ(cell.text()->color, kWhite);
    EXPECT_TRUE(cell.DeleteButton->gameObject().activeSelf());
    Tap(cell);
    EXPECT_FALSE(cell.Selected());
    EXPECT_FALSE(cell.DeleteButton->gameObject().activeSelf());
}

TEST_F(MapViews, DeletingASelectedCellRemovesItsFileAndLeavesTheOthersSelected) {
    SaveMaps({"Kitchen", "Hall", "Attic"});
    Open();
    Tap(Cell(0));
    Tap(Cell(1));
    const std::string gone = Cell(0).MapMeta()->Map.ID, kept = Cell(1).text()->text;
    Cell(0).DeleteButton->Press();
    EXPECT_EQ(Grid().CellCount(), 2);
    EXPECT_EQ(Selected(), std::vector<std::string>{kept});
    EXPECT_FALSE(std::filesystem::exists(store + "/" + gone + ".meta"));
    EXPECT_THAT(PopupTexts(), ElementsAre(DeletedText()));
    Frames(1);
    EXPECT_EQ(FindByPath("Canvas/MainView/MapGrid")->transform().childCount(), 2);
    EXPECT_TRUE(Cell(0).Selected());
    EXPECT_EQ(Cell(0).text()->text, kept);
}

TEST_F(MapViews, ADescriptionThatCannotBeDeletedIsNotReportedDeleted) {
    SaveMaps({"Kitchen", "Hall"});
    Open();
    // The store refuses to delete outside its folder; a record whose ID no longer names a
    // file of the store cannot be deleted.
    const std::string name = Cell(0).text()->text;
    Cell(0).MapMeta()->Map.ID = "../m1";
    Tap(Cell(0));
    Cell(0).DeleteButton->Press();
    EXPECT_THAT(PopupTexts(), ElementsAre(NotDeletedText(name)));
    EXPECT_EQ(Grid().CellCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(store + "/m0.meta"));
    EXPECT_TRUE(std::filesystem::exists(store + "/m1.meta"));

    Timeline::Clear();
    Cell(0).MapMeta()->Map.ID = "../m1";
    Grid().ClearAll();
    EXPECT_THAT(PopupTexts(), ElementsAre(NotClearedText(1, true)));
}

TEST_F(MapViews, ClearAllDeletesEveryListedDescriptionAndWithNoCellsStillReports) {
    SaveMaps({"Kitchen", "Hall"});
    Open();
    Tap(Cell(1));
    Click("Canvas/MainView/ClearAll");
    EXPECT_TRUE(FindByPath("Canvas/MainView/ClearPopup")->activeSelf());
    Click("Canvas/MainView/ClearPopup/ClearConfirm");
    EXPECT_FALSE(FindByPath("Canvas/MainView/ClearPopup")->activeSelf());
    EXPECT_EQ(Grid().CellCount(), 0);
    EXPECT_THAT(Selected(), IsEmpty());
    EXPECT_FALSE(ButtonNamed("Canvas/MainView/Preview").interactable);
    EXPECT_THAT(MapMetaManager::LoadAll(), IsEmpty());
    EXPECT_THAT(PopupTexts(), ElementsAre(ClearedText()));

    Timeline::Clear();
    Grid().ClearAll();
    EXPECT_THAT(PopupTexts(), ElementsAre(ClearedText()));
}

TEST_F(MapViews, CellsAreRebuiltFromTheStoreOnEveryShowing) {
    SaveMaps({"Kitchen"});
    Open();
    Tap(Cell(0));
    Click("Canvas/MainView/Create");
    Frames(1);
    EXPECT_EQ(Grid().CellCount(), 0);
    SaveMaps({"Kitchen", "Hall"});
    Click("Canvas/CreateView/BackToList");
    Frames(1);
    ASSERT_EQ(Grid().CellCount(), 2);
    EXPECT_FALSE(Cell(0).Selected());
    EXPECT_THAT(Selected(), IsEmpty());
}

// With n cells in a list W wide, the list is (0.45 W + p) n + p high, p = 0.09 W cut down.
// An upload that ends after the user went back to the list writes its description then: the
// list shown lists it at its end, unselected, and a save of a listed map adds nothing.
TEST_F(MapViews, AMapSavedWhileTheListIsShownGetsOneCellAtTheEnd) {
    SaveMaps({"Kitchen", "Hall"});
    Open();
    Tap(Cell(1));
    const std::vector<std::string> selected = Selected();
    ASSERT_TRUE(MapMetaManager::Save(MapMeta({"late", "Porch"}, std::make_shared<MapMeta::PropList>())));
    ASSERT_EQ(Grid().CellCount(), 3);
    EXPECT_EQ(Cell(2).text()->text, "Porch");
    EXPECT_FALSE(Cell(2).Selected());
    EXPECT_EQ(Selected(), selected);
    // The map's props saved again, and the new map's own description written twice.
    ASSERT_TRUE(MapMetaManager::Save(*Cell(0).MapMeta()));
    ASSERT_TRUE(MapMetaManager::Save(MapMeta({"late", "Porch"}, std::make_shared<MapMeta::PropList>())));
    EXPECT_EQ(Grid().CellCount(), 3);
    Frames(1);
    EXPECT_EQ(Grid().gameObject().transform().childCount(), 3);

    // Hidden, the list hears of no save; shown again, it reads the store.
    Main().gameObject().SetActive(false);
    Frames(1);
    ASSERT_TRUE(MapMetaManager::Save(MapMeta({"later", "Attic"}, std::make_shared<MapMeta::PropList>())));
    EXPECT_EQ(Grid().CellCount(), 0);
    Main().gameObject().SetActive(true);
    EXPECT_EQ(Grid().CellCount(), 4);
}

TEST_F(MapViews, TheListsHeightFollowsItsWidthAndCells) {
    for (int width : {1080, 719}) {
        SCOPED_TRACE(width);
        Screen::SetSize(width, 1920);
        SaveMaps({"A", "B", "C"});
        Open();
        // The list leaves the screen's left edge to the dock's open button.
        const float listWidth = Grid().Rect()->rect().width;
        EXPECT_GT(listWidth, 0.85f * static_cast<float>(width));
        EXPECT_LT(listWidth, static_cast<float>(width));
        const float w = listWidth * 0.9f;
        const int p = static_cast<int>(w * 0.1f);
        auto& layout = *Grid().Layout();
        EXPECT_EQ(layout.padding.top, p);
        EXPECT_FLOAT_EQ(layout.cellSize.x, w);
        EXPECT_FLOAT_EQ(layout.cellSize.y, w * 0.5f);
        EXPECT_EQ(layout.spacing, glm::vec2(p, p));
        EXPECT_FLOAT_EQ(Grid().Rect()->rect().height, (w * 0.5f + p) * 3 + p);
        // the cell goes at the end of the frame, the height follows in the next
        Cell(0).OnDelete();
        Frames(2);
        EXPECT_FLOAT_EQ(Grid().Rect()->rect().height, (w * 0.5f + p) * 2 + p);
    }
}

float Saturation(const Color& c) { return RGBToHSV(c).s; }

TEST_F(MapViews, WithNoMapsTheCreateButtonsSaturationSwingsBetweenItsOwnAndAFifth) {
    Open();
    Button& create = ButtonNamed("Canvas/MainView/Create");
    const Hsv start = RGBToHSV({0.2f, 0.58f, 0.988f, 1});
    EXPECT_NEAR(start.s, 0.798f, 0.001f);
    // 0.2 a second down, for all three colours, hue and value kept
    Frames(60);
    EXPECT_NEAR(Saturation(create.colors.normalColor), start.s - 0.2f, 0.01f);
    EXPECT_NEAR(Saturation(create.colors.pressedColor), RGBToHSV({0.157f, 0.455f, 0.773f, 1}).s - 0.2f, 0.01f);
    EXPECT_NEAR(RGBToHSV(create.colors.normalColor).h, start.h, 0.001f);
    EXPECT_NEAR(RGBToHSV(create.colors.normalColor).v, start.v, 0.001f);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 60 * 6; ++i) {
        Frames(1);
        const float s = Saturation(create.colors.normalColor);
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
    }
    EXPECT_NEAR(lowest, 0.2f, 0.001f);
    EXPECT_NEAR(highest, start.s, 0.001f);
    // about 6 s a cycle: 7 s in, rising from the bottom reached at about 3 s and again at 9 s
    EXPECT_NEAR(Saturation(create.colors.normalColor), start.s - 0.2f, 0.02f);
}

TEST_F(MapViews, WithMapsTheCreateButtonKeepsItsColoursAndAfterTheLastDeleteStillUntilReopened) {
    SaveMaps({"Kitchen"});
    Open();
    Button& create = ButtonNamed("Canvas/MainView/Create");
    const ColorBlock fixed = create.colors;
    EXPECT_EQ(fixed.normalColor, (Color{0.2f, 0.58f, 0.988f, 1}));
    EXPECT_EQ(fixed.highlightedColor, (Color{0.192f, 0.557f, 0.949f, 1}));
    EXPECT_EQ(fixed.pressedColor, (Color{0.157f, 0.455f, 0.773f, 1}));
    Cell(0).OnDelete();
    Frames(60);
    EXPECT_EQ(create.colors, fixed);

    Click("Canvas/MainView/Create");
    Frames(1);
    Click("Canvas/CreateView/BackToList");
    Frames(60);
    EXPECT_LT(Saturation(create.colors.normalColor), 0.7f);
}

// The pulse's first step waits for the grid's cells: with saved maps the button never shows
// a pulsed colour, not even in the frame that shows the view (whether the view manager shows
// it during a frame or a click does between frames).
TEST_F(MapViews, WithMapsTheCreateButtonIsNeverOffItsColoursNotEvenInTheShowingsFrame) {
    SaveMaps({"Kitchen"});
    ASSERT_TRUE(Engine::Instance().LoadSceneNow("SparseSpatialMap"));
    Button& create = ButtonNamed("Canvas/MainView/Create");
    Frames(1);
    ASSERT_TRUE(Main().gameObject().activeSelf());
    EXPECT_EQ(create.colors.normalColor, (Color{0.2f, 0.58f, 0.988f, 1}));
    Click("Canvas/MainView/Create");
    Click("Canvas/CreateView/BackToList");
    EXPECT_EQ(create.colors.normalColor, (Color{0.2f, 0.58f, 0.988f, 1}));
    Frames(1);
    EXPECT_EQ(create.colors.normalColor, (Color{0.2f, 0.58f, 0.988f, 1}));
}

TEST_F(MapViews, ThePulseEndsWithTheSavedColoursOnceTheListHasACell) {
    Open();
    Button& create = ButtonNamed("Canvas/MainView/Create");
    Frames(30);
    ASSERT_NE(create.colors.normalColor, (Color{0.2f, 0.58f, 0.988f, 1}));
    // a cell that arrives without the view reopening, as a scene could add one
    Click("Canvas/MainView/Create");
    SaveMaps({"Kitchen"});
    Click("Canvas/CreateView/BackToList");
    Frames(2);
    EXPECT_EQ(create.colors.normalColor, (Color{0.2f, 0.58f, 0.988f, 1}));
}

TEST(Hsv, ConvertsBothWaysAcrossTheHues) {
    const Color colors[] = {{1, 0, 0, 1}, {0.2f, 0.58f, 0.988f, 1}, {0.5f, 0.9f, 0.1f, 1},
                            {0.9f, 0.1f, 0.7f, 1}, {0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 1}};
    for (const Color& c : colors) {
        const Color back = HSVToRGB(RGBToHSV(c));
        EXPECT_NEAR(back.r, c.r, 1e-5);
        EXPECT_NEAR(back.g, c.g, 1e-5);
        EXPECT_NEAR(back.b, c.b, 1e-5);
    }
    EXPECT_NEAR(RGBToHSV({0.2f, 0.58f, 0.988f, 1}).s, (0.988f - 0.2f) / 0.988f, 1e-6);
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
