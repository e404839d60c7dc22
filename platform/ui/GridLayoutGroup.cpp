/*
 * Places a grid's children by writing both their rectangles and their transforms. SetLayout
 * gathers the children that count, asks columns for the width of a row, then fills the cells row
 * by row. Since it runs on every update, positions set on these children by other code are
 * overwritten.
 */
#include "platform/ui/GridLayoutGroup.h"

#include "platform/engine/Registry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace retablo {

int GridLayoutGroup::columns(int children) const {
    const int n = std::max(1, children);
    switch (constraint) {
        case Constraint::FixedColumnCount: return std::max(1, constraintCount);
        case Constraint::FixedRowCount: {
            const int rows = std::max(1, constraintCount);
            // Division rounded up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
            return (n + rows - 1) / rows;
        }
        case Constraint::Flexible: break;
    }
    auto* own = GetComponent<RectTransform>();
    const float width = own ? own->rect().width : 0;
    const float step = cellSize.x + spacing.x;
    // A step of zero or less cannot divide the width, so all children go in one row.
    if (step <= 0) return n;
    // The last column needs no spacing after it, so one spacing is added to the width first: 320
    // wide with cells of 100 and spacing 10 gives 330 / 110 = 3. The small term keeps a quotient
    // just under a whole number from losing a column.
    return std::max(1, static_cast<int>(std::floor((width - padding.horizontal() + spacing.x) / step + 1e-4f)));
}

void GridLayoutGroup::SetLayout() {
    std::vector<RectTransform*> cells;
    for (auto& child : gameObject().children())
        if (child->activeSelf() && !child->destroyPending())
            if (auto* r = child->GetComponent<RectTransform>()) cells.push_back(r);
    if (cells.empty()) return;
    const int cols = columns(static_cast<int>(cells.size()));
    auto* own = GetComponent<RectTransform>();
    const Rect area = own ? own->rect() : Rect{};
    for (size_t i = 0; i < cells.size(); ++i) {
        RectTransform& r = *cells[i];
        const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
        // From the upper left corner, x to the right and y downwards.
        const float left = static_cast<float>(padding.left) + static_cast<float>(col) * (cellSize.x + spacing.x);
        const float top = static_cast<float>(padding.top) + static_cast<float>(row) * (cellSize.y + spacing.y);
        r.anchorMin = r.anchorMax = {0, 1};
        r.sizeDelta = cellSize;
        // Anchored to the upper left corner, where y grows upwards, hence the minus. With cells of
        // 100, spacing 10, no padding and a centred pivot, the second cell gets (160, -50).
        r.anchoredPosition = {left + cellSize.x * r.pivot.x, -(top + cellSize.y * (1 - r.pivot.y))};
        // The cell's object stands at its pivot, in the grid's space.
        Transform& t = r.gameObject().transform();
        // Moves the origin from the upper left corner to the grid's pivot: in a centred 300 x 200
        // grid, (160, -50) becomes (10, 50). The depth is kept.
        t.SetLocalPosition({area.x + r.anchoredPosition.x, area.y + area.height + r.anchoredPosition.y,
                            t.localPosition().z});
    }
}

RETABLO_CLASS(GridLayoutGroup, Behaviour) {
    c.Property("padding", [](const GridLayoutGroup& g) {
        return std::vector<int>{g.padding.left, g.padding.right, g.padding.top, g.padding.bottom};
    });
    c.Field("cellSize", &GridLayoutGroup::cellSize);
    c.Field("spacing", &GridLayoutGroup::spacing);
    c.Field("constraintCount", &GridLayoutGroup::constraintCount);
}

}  // namespace retablo
