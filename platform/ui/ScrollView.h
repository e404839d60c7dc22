#pragma once
// Scroll views and the layout rectangles they scroll.
#include "platform/engine/Engine.h"

namespace retablo {

// The rectangle that lays out an interface object; a scroll view scrolls one as its content.
class RectTransform : public Component {};

class ScrollRect : public Behaviour {
public:
    Ref<RectTransform> content;
};

}  // namespace retablo
