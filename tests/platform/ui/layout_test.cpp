// Rectangles hanging from anchors, the grid layout, and colour sets.
#include "platform/engine/Screen.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GridLayoutGroup.h"
#include "tests/Fixture.h"

namespace retablo::testing {
namespace {

// Pins the arithmetic of RectTransform, GridLayoutGroup and ColorBlock with numbers small enough
// to redo by hand. Rectangles are made in code: without a parent they hang from the screen, whose
// size is set first where it matters, and with one they take the span of their anchors from the
// parent's rect. Sizes, offsets and the column count are read straight after a change, while the
// placing of cells needs a frame to run first. The colour set is a plain value and is tested
// without the engine fixture.
class Layout : public EngineTest {
protected:
    RectTransform& Rectangle(const char* name, GameObject* parent = nullptr) {
        return GameObject::Create(name, parent).AddComponent<RectTransform>();
    }
};

TEST_F(Layout, SizeFollowsTheAnchorsAndSizeDeltaIsWhatLiesBeyondThem) {
    Screen::SetSize(1080, 1920);
    RectTransform& list = Rectangle("List");
    list.anchorMin = {0.25f, 0};
    list.anchorMax = {0.75f, 1};
    list.sizeDelta = {-64, 0};
    // The pivot is the rect's origin, so it decides x and y but not the size: x is -0.5 * 476 =
    // -238, and y is -1 * 1920 because the pivot lies on the top edge.
    list.pivot = {0.5f, 1};
    // Hanging from the screen: half of 1080 less 64.
    EXPECT_EQ(list.rect(), (Rect{-238, -1920, 476, 1920}));

    RectTransform& cell = Rectangle("Cell", &list.gameObject());
    // The anchors still coincide by default, so they span nothing and sizeDelta is the whole size.
    cell.sizeDelta = {120, 60};
    EXPECT_EQ(cell.rect().width, 120);
    cell.anchorMin = {0, 0};
    cell.anchorMax = {0.5f, 1};
    // The setter works backwards from the wanted size to sizeDelta by taking off what the anchors
    // span: 2000 - 1920 = 80 here, and 300 - 0.5 * 476 = 62 for the width.
    cell.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 2000);
    cell.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 300);
    EXPECT_EQ(cell.sizeDelta, glm::vec2(62, 80));  // 238 and 1920 come from the list
    EXPECT_EQ(cell.rect().height, 2000);
}

TEST_F(Layout, SettingACornerOffsetMovesThatCornerAlone) {
    Screen::SetSize(1000, 1000);
    RectTransform& panel = Rectangle("Panel");
    panel.anchorMin = {0, 0};
    panel.anchorMax = {0.3f, 1};
    // With a pivot off the centre, a corner stays put only if size and position change together in
    // the pivot's proportion.
    panel.pivot = {0.25f, 0.5f};
    panel.sizeDelta = {0, 0};
    EXPECT_EQ(panel.offsetMin(), glm::vec2(0, 0));
    EXPECT_EQ(panel.offsetMax(), glm::vec2(0, 0));
    panel.SetOffsetMax({-40, 10});
    EXPECT_EQ(panel.offsetMin(), glm::vec2(0, 0));
    EXPECT_EQ(panel.offsetMax(), glm::vec2(-40, 10));
    panel.SetOffsetMin({-40, 20});
    EXPECT_EQ(panel.offsetMin(), glm::vec2(-40, 20));
    EXPECT_EQ(panel.offsetMax(), glm::vec2(-40, 10));
    // Both x parts moved alike: the width between the anchors stays.
    EXPECT_EQ(panel.rect().width, 300);
    // The anchors span 1000; the top edge lies 10 beyond them and the bottom edge 20 inside, so
    // 1000 + 10 - 20 = 990.
    EXPECT_EQ(panel.rect().height, 990);
}

struct GridCase {
    // Becomes the test's name suffix, so it must be unique and hold only characters GoogleTest
    // accepts in a name.
    const char* name;
    GridLayoutGroup::Constraint constraint;
    int count;
    int columns;
};

class GridColumns : public Layout, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridColumns, CountsColumnsFromTheWidthOrTheConstraint) {
    RectTransform& area = Rectangle("Grid");
    area.sizeDelta = {1000, 500};
    auto& grid = area.gameObject().AddComponent<GridLayoutGroup>();
    grid.padding = {10, 10, 20, 0};
    grid.cellSize = {300, 100};
    grid.spacing = {20, 20};
    grid.constraint = GetParam().constraint;
    grid.constraintCount = GetParam().count;
    // Flexible: 1000 less 10 + 10 of padding leaves 980; three cells with two gaps take 940, four
    // would take 1260. Three fixed rows need 7 / 3 rounded up, so 3 columns. A fixed count of 0
    // still gives 1.
    EXPECT_EQ(grid.columns(7), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, GridColumns,
    ::testing::Values(GridCase{"FlexibleFitsThree", GridLayoutGroup::Constraint::Flexible, 0, 3},
                      GridCase{"FixedColumns", GridLayoutGroup::Constraint::FixedColumnCount, 2, 2},
                      GridCase{"FixedRowsOfThree", GridLayoutGroup::Constraint::FixedRowCount, 3, 3},
                      GridCase{"FixedColumnsAtLeastOne", GridLayoutGroup::Constraint::FixedColumnCount, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layout, GridPlacesActiveChildrenInRowsFromTheUpperLeft) {
    RectTransform& area = Rectangle("Grid");
    area.sizeDelta = {660, 400};
    area.pivot = {0, 1};
    auto& grid = area.gameObject().AddComponent<GridLayoutGroup>();
    grid.padding = {10, 0, 20, 0};
    grid.cellSize = {300, 100};
    grid.spacing = {40, 8};
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 4; ++i) cells.push_back(&Rectangle("Cell", &area.gameObject()));
    cells[1]->gameObject().SetActive(false);
    // A child without a RectTransform has nothing to place; the layout must get past it.
    GameObject::Create("NoRect", &area.gameObject());
    Frames(1);
    // Two columns: 10 + 300 + 40 + 300 fits in 660, a third does not.
    EXPECT_EQ(cells[0]->anchoredPosition, glm::vec2(160, -70));
    // The inactive cell takes no slot, so the third child gets the second column: 160 + 300 + 40 =
    // 500. The fourth opens the next row at -70 - 100 - 8 = -178.
    EXPECT_EQ(cells[2]->anchoredPosition, glm::vec2(500, -70));
    EXPECT_EQ(cells[3]->anchoredPosition, glm::vec2(160, -178));
    EXPECT_EQ(cells[3]->sizeDelta, glm::vec2(300, 100));
    EXPECT_EQ(cells[3]->anchorMin, glm::vec2(0, 1));
    // The cell's object stands at its centre, in the grid's space (pivot at its upper left).
    EXPECT_EQ(cells[3]->gameObject().transform().localPosition(), glm::vec3(160, -178, 0));
    EXPECT_EQ(cells[1]->sizeDelta, glm::vec2(100, 100));  // inactive: not placed
}

TEST(ColorBlock, TintIsTheStateColourTimesTheMultiplier) {
    ColorBlock colors;
    colors.normalColor = {0.2f, 0.5f, 0.8f, 1};
    colors.disabledColor = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(colors.Tint(true), colors.normalColor);
    EXPECT_EQ(colors.Tint(false), colors.disabledColor);
    colors.colorMultiplier = 2;
    // Each channel is doubled and then capped at 1: 0.8 becomes 1.6 and ends as 1, and alpha stays
    // 1.
    EXPECT_EQ(colors.Tint(true), (Color{0.4f, 1, 1, 1}));
    // Copies carry the whole set, as a routine that saves and restores it relies on.
    ColorBlock saved = colors;
    // Tint reads neither this colour nor the fade time, so the checks below show that comparing
    // and copying cover more than what it uses.
    colors.selectedColor = {0, 0, 0, 1};
    EXPECT_NE(saved, colors);
    EXPECT_EQ(saved.fadeDuration, 0.1f);
}

}  // namespace
}  // namespace retablo::testing
