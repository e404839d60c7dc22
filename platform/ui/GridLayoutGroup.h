#pragma once
// A grid layout: places the active children of its object that have a rectangle in cells
// of one size, in rows from the upper left, inside a padding and with spacing between
// cells. It lays out every frame, and whenever asked (SetLayout).
#include "platform/engine/Engine.h"
#include "platform/ui/RectTransform.h"

#include <glm/vec2.hpp>

namespace retablo {

// Margins in whole pixels.
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
};

class GridLayoutGroup : public Behaviour {
public:
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    RectOffset padding;
    glm::vec2 cellSize{100, 100};
    glm::vec2 spacing{0, 0};
    // Flexible: as many columns as the rectangle's width holds (at least one).
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    // Places the children now.
    void SetLayout();
    // The columns the grid uses for that many children.
    int columns(int children) const;

protected:
    void Update() override { SetLayout(); }
};

}  // namespace retablo
