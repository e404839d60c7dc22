// The prop palette: its cells, their sizes, the strip widening to its content, and the cells
// driving the dragger.
#include "spatial_map/PropGridController.h"

#include "platform/engine/Asset.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <fmt/format.h>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using retablo::testing::EngineTest;

// One case: the number of kinds and the strip's height go in; the cell side, padding and final
// width are what the layout should arrive at.
struct Strip {
    int kinds;
    float height;
    float cell;
    int padding;
    float width;  // after the first frames
};

class Palette : public EngineTest, public ::testing::WithParamInterface<Strip> {};

// The strip stretches across a 300-unit-wide parent with left and right offsets 0.
TEST_P(Palette, MakesOneCellPerKindSizedFromTheStripsHeightAndWidensToItsContent) {
    const Strip s = GetParam();
    Engine::Instance().BeginBuild();
    GameObject& kinds = GameObject::Create("Kinds");
    // The inactive parent keeps the kinds and the cell template out of the running scene; they
    // serve just as sources for copies.
    kinds.SetActive(false);
    PropCollection& collection = GameObject::Create("PropCollection").AddComponent<PropCollection>();
    for (int i = 0; i < s.kinds; ++i) {
        GameObject& kind = GameObject::Create(fmt::format("Kind{}", i), &kinds);
        // Each kind has its own object and its own sprite, so the checks below can tell a swapped
        // order or a wrong pairing.
        collection.Templets.push_back({Ref<GameObject>(kind), Ref<Sprite>(&Resources::Make<Sprite>(kind.name()))});
    }
    GameObject& cellTemplate = GameObject::Create("PropCell", &kinds);
    cellTemplate.AddComponent<RectTransform>();
    PropCellController& cellOfTemplate = cellTemplate.AddComponent<PropCellController>();
    cellOfTemplate.Icon = Ref<Image>(cellTemplate.AddComponent<Image>());

    GameObject& parent = GameObject::Create("Scroll");
    // With the strip's anchors at the parent's corners and sizeDelta zero, the strip starts out
    // 300 wide and as high as the case says.
    parent.AddComponent<RectTransform>().sizeDelta = {300, s.height};
    GameObject& strip = GameObject::Create("PropGrid", &parent);
    RectTransform& rect = strip.AddComponent<RectTransform>();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    GridLayoutGroup& layout = strip.AddComponent<GridLayoutGroup>();
    Dragger& dragger = GameObject::Create("Dragger").AddComponent<Dragger>();
    PropGridController& grid = strip.AddComponent<PropGridController>();
    grid.PropCellTemplate = Ref<GameObject>(cellTemplate);
    grid.PropDragger = Ref<Dragger>(dragger);
    Engine::Instance().EndBuild();
    Frames(3);

    // Stops the test on a wrong count, because the loop below indexes cells by kind.
    ASSERT_EQ(grid.cells.size(), static_cast<size_t>(s.kinds));
    EXPECT_EQ(strip.transform().childCount(), s.kinds);
    EXPECT_FLOAT_EQ(layout.cellSize.x, s.cell);
    EXPECT_FLOAT_EQ(layout.cellSize.y, s.cell);
    EXPECT_EQ(layout.padding.left, s.padding);
    EXPECT_EQ(layout.spacing, glm::vec2(static_cast<float>(s.padding)));
    // For height 200 the padding is 14 and the cell 140. Three kinds need 3 x 154 + 14 = 476, so
    // the strip widens; one needs 168, so it keeps the parent's 300. For height 157 the padding is
    // 10.99 cut to 10, and five kinds need 609.5.
    EXPECT_FLOAT_EQ(rect.rect().width, s.width);
    // The left edge must stay put, so the extra width goes to the right.
    EXPECT_EQ(rect.offsetMin().x, 0);
    for (int i = 0; i < s.kinds; ++i) {
        PropCellController& cell = *grid.cells[static_cast<size_t>(i)];
        EXPECT_EQ(cell.gameObject().parent(), &strip);
        EXPECT_EQ(cell.Templet().Object, collection.Templets[static_cast<size_t>(i)].Object);
        EXPECT_EQ(cell.Icon->sprite, collection.Templets[static_cast<size_t>(i)].Icon);
    }
    // Without kinds there is no last cell, and back() on an empty vector is undefined.
    if (s.kinds == 0) return;
    // The last cell drives the dragger with its own kind, and its release ends the creation.
    PropCellController& last = *grid.cells.back();
    // The handlers are called directly, with a default event and no touch input, so this covers
    // the link from cell to dragger and not where a prop lands.
    last.OnPointerDown({});
    ASSERT_TRUE(dragger.candidate);
    EXPECT_EQ(dragger.candidate->name(), last.Templet().Object->name());
    last.OnPointerUp({});
    EXPECT_FALSE(dragger.candidate);
    // The icon must be opaque white once the cell is released.
    EXPECT_EQ(last.Icon->color, (Color{1, 1, 1, 1}));
}

// Content n x (0.7 H + p) + p with p = 0.07 H cut toward zero.
INSTANTIATE_TEST_SUITE_P(Strips, Palette,
                         ::testing::Values(Strip{0, 200, 140, 14, 300}, Strip{1, 200, 140, 14, 300},
                                           Strip{3, 200, 140, 14, 3 * 154 + 14},
                                           Strip{5, 157, 109.9f, 10, 5 * 119.9f + 10}),
                         [](const auto& info) { return fmt::format("{}KindsOfHeight{}", info.param.kinds, info.param.height); });

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
