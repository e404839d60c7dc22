/*
 * Turns design units into the pixels that RectTransform stores. The unit is read from the screen
 * at the moment of each call, so a rectangle keeps its pixel sizes until it is laid out again.
 */
#include "platform/ui/Layout.h"

#include "platform/engine/Screen.h"
#include "platform/ui/Canvas.h"

#include <algorithm>

namespace retablo {

float LayoutUnit() {
    // The smaller ratio makes the whole design fit: 1080 x 1280 gives min(3, 2) = 2.
    return std::min(static_cast<float>(Screen::width()) / 360.f, static_cast<float>(Screen::height()) / 640.f);
}

namespace {
RectTransform& RectOf(GameObject& g) {
    auto* r = g.GetComponent<RectTransform>();
    return r ? *r : g.AddComponent<RectTransform>();
}
}  // namespace

RectTransform& Stretch(GameObject& g, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 offsetMin, glm::vec2 offsetMax) {
    RectTransform& r = RectOf(g);
    const float u = LayoutUnit();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.pivot = {0.5f, 0.5f};
    // Offsets of (8, 8) and (-8, -8) leave a margin of 8 units on each side: sizeDelta is -16
    // units, or -32 pixels at a unit of 2.
    r.sizeDelta = (offsetMax - offsetMin) * u;
    // The pivot is the centre, so its position is the midpoint of the two offsets.
    r.anchoredPosition = (offsetMin + offsetMax) * 0.5f * u;
    return r;
}

RectTransform& Box(GameObject& g, glm::vec2 anchor, glm::vec2 pivot, glm::vec2 position, glm::vec2 size) {
    RectTransform& r = RectOf(g);
    const float u = LayoutUnit();
    r.anchorMin = r.anchorMax = anchor;
    r.pivot = pivot;
    r.anchoredPosition = position * u;
    r.sizeDelta = size * u;
    return r;
}

void MakeCanvas(GameObject& root, int sortingOrder) {
    // A canvas already on the root keeps its sorting order.
    if (!root.GetComponent<Canvas>()) root.AddComponent<Canvas>().sortingOrder = sortingOrder;
    // The pivot at the lower left: objects placed by their transforms stand in screen pixels.
    Stretch(root, {0, 0}, {1, 1}).pivot = {0, 0};
}

// An empty path gives the object itself. Among children of the same name the first is taken, with
// no return to try the next if the rest of the path fails there.
GameObject* Below(GameObject& object, std::string_view path) {
    GameObject* at = &object;
    while (at && !path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        GameObject* next = nullptr;
        for (auto& child : at->children())
            if (child->name() == name) {
                next = child.get();
                break;
            }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return at;
}

}  // namespace retablo
