#pragma once
// Helpers for scenes that lay out their interface on the screen they are built for: a
// design unit (a 360 x 640 phone, scaled to the screen), rectangles placed by anchors and
// offsets, and the canvas itself. They add only components, never objects.
#include "platform/engine/Engine.h"
#include "platform/ui/RectTransform.h"

#include <glm/vec2.hpp>

#include <string_view>

namespace retablo {

// Screen pixels per design unit: the screen's size over 360 x 640, the smaller way.
float LayoutUnit();

// The object's rectangle (made when missing): anchors as shares of the parent's, then its
// corners' offsets from them in design units.
RectTransform& Stretch(GameObject& g, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 offsetMin = {0, 0},
                       glm::vec2 offsetMax = {0, 0});
// A rectangle of a fixed size (design units) whose pivot sits at the anchor point of the
// parent, moved by position (design units).
RectTransform& Box(GameObject& g, glm::vec2 anchor, glm::vec2 pivot, glm::vec2 position, glm::vec2 size);

// Makes the root a canvas over the whole screen, optionally with a plain background.
void MakeCanvas(GameObject& root, int sortingOrder = 0);

// The descendant at that slash-separated path below the object, or none.
GameObject* Below(GameObject& object, std::string_view path);

}  // namespace retablo
