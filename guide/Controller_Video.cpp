/*
 * Registers the behaviour with no fields or operations of its own.
 */
#include "guide/Controller_Video.h"

#include "platform/engine/Registry.h"

namespace BodyGuide {

using namespace retablo;

RETABLO_CLASS(Controller_Video, Behaviour) {}

}  // namespace BodyGuide
