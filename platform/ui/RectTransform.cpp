/*
 * Works out rectangles from anchors, pivot and sizeDelta. Nothing is cached: each query climbs
 * through the parents to the screen, so a change higher up shows at the next read.
 */
#include "platform/ui/RectTransform.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"

namespace retablo {

RectTransform* RectTransform::parentRect() const {
    for (GameObject* g = gameObject().parent(); g; g = g->parent())
        if (auto* r = g->GetComponent<RectTransform>()) return r;
    return nullptr;
}

glm::vec2 RectTransform::parentSize() const {
    if (RectTransform* p = parentRect()) {
        // The parent's rect asks for its own parent's size in turn, until a rectangle with none
        // above it takes the screen's.
        const Rect r = p->rect();
        return {r.width, r.height};
    }
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Rect RectTransform::rect() const {
    // In a parent 400 wide, anchors 0 and 1 with a sizeDelta of -20 give a width of 380; a centred
    // pivot then puts x at -190.
    const glm::vec2 size = parentSize() * (anchorMax - anchorMin) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = axis == Axis::Horizontal ? 0 : 1;
    // The inverse of rect: in a parent 400 wide, anchors 0.25 and 0.75 span 200, so a size of 150
    // needs a sizeDelta of -50.
    sizeDelta[i] = size - parentSize()[i] * (anchorMax[i] - anchorMin[i]);
}

void RectTransform::SetOffsetMin(const glm::vec2& offset) {
    // The move is taken before either field changes, as offsetMin depends on both.
    const glm::vec2 move = offset - offsetMin();
    sizeDelta -= move;
    // Shifting the pivot by this share makes up for the new size, so the upper-right corner stays
    // put.
    anchoredPosition += move * (glm::vec2(1) - pivot);
}

void RectTransform::SetOffsetMax(const glm::vec2& offset) {
    const glm::vec2 move = offset - offsetMax();
    sizeDelta += move;
    // Likewise, the lower-left corner stays where it is.
    anchoredPosition += move * pivot;
}

RETABLO_CLASS(RectTransform, Component) {
    c.Field("anchorMin", &RectTransform::anchorMin);
    c.Field("anchorMax", &RectTransform::anchorMax);
    c.Field("pivot", &RectTransform::pivot);
    c.Field("anchoredPosition", &RectTransform::anchoredPosition);
    c.Field("sizeDelta", &RectTransform::sizeDelta);
    c.Property("offsetMin", [](const RectTransform& r) { return r.offsetMin(); });
    c.Property("offsetMax", [](const RectTransform& r) { return r.offsetMax(); });
    c.Property("rect", [](const RectTransform& r) {
        const Rect x = r.rect();
        return std::vector<float>{x.x, x.y, x.width, x.height};
    });
}

}  // namespace retablo
