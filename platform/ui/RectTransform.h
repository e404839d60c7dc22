#pragma once
// The rectangles that lay out interface objects. A rectangle hangs from anchors, points
// given as shares (0 to 1) of its parent's rectangle: with both anchors at one point its
// size is sizeDelta; with anchors apart, it stretches with its parent and sizeDelta is what
// it has beyond the space between the anchors ("the size relative to the anchors").
// Positions are in pixels; a rectangle with no rectangle above it hangs from the screen.
#include "platform/engine/Engine.h"

#include <glm/vec2.hpp>

namespace retablo {

// An area: x and y of its lower left corner, then its size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

class RectTransform : public Component {
public:
    enum class Axis { Horizontal, Vertical };

    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    // The rectangle's own reference point, as a share of its size.
    glm::vec2 pivot{0.5f, 0.5f};
    // The pivot's offset from the anchors' reference point.
    glm::vec2 anchoredPosition{0, 0};
    glm::vec2 sizeDelta{100, 100};

    // The rectangle in its own space: the pivot at the origin.
    Rect rect() const;
    // The size of the rectangle it hangs from: its parent's, or the screen's.
    glm::vec2 parentSize() const;
    // The corners' offsets from their anchors: the lower-left corner from anchorMin, the
    // upper-right one from anchorMax. Setting one moves that corner alone.
    glm::vec2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    glm::vec2 offsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1) - pivot); }
    void SetOffsetMin(const glm::vec2& offset);
    void SetOffsetMax(const glm::vec2& offset);
    // Sets sizeDelta so the rectangle has that size along the axis with its anchors as they are.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // The nearest rectangle above it, or none.
    RectTransform* parentRect() const;
};

}  // namespace retablo
