#pragma once
#include "platform/engine/Engine.h"

namespace BodyGuide {

using retablo::Behaviour;

// Marks the video panel's controls; it has nothing to do at any moment of its life.
class Controller_Video : public Behaviour {};

}  // namespace BodyGuide
