#pragma once
#include "platform/engine/Engine.h"

#include <string>

namespace BodyGuide {

using retablo::Behaviour;

// Turns its object about the world's vertical axis while a virtual axis is pushed: 5
// degrees per physics step at a full push, forward turning towards right for a positive one.
class Rotacion : public Behaviour {
public:
    std::string horizontalAxis = "Horizontal";

protected:
    void FixedUpdate() override;
};

}  // namespace BodyGuide
