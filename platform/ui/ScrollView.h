#pragma once
// Scroll views: a scroll view scrolls a rectangle, its content.
#include "platform/engine/Engine.h"
#include "platform/ui/RectTransform.h"

namespace retablo {

class ScrollRect : public Behaviour {
public:
    Ref<RectTransform> content;
};

}  // namespace retablo
