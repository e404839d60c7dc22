/*
 * Registers a scroll view's content rectangle as a named field.
 */
#include "platform/ui/ScrollView.h"

#include "platform/engine/Registry.h"

namespace retablo {

RETABLO_CLASS(ScrollRect, Behaviour) { c.Field("content", &ScrollRect::content); }

}  // namespace retablo
