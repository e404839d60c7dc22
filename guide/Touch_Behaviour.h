#pragma once
#include "platform/engine/Engine.h"
#include "platform/physics/Physics2D.h"
#include "platform/ui/UI.h"

namespace BodyGuide {

using retablo::Behaviour;
using retablo::Button;
using retablo::Ref;
using retablo::Rigidbody2D;

class VideoPlayer_Behaviour;

// Lets one finger drag the small video screen about the middle of the display. The screen
// lies in a screen-space layer, where world x and y are pixels.
class Touch_Behaviour : public Behaviour {
public:
    Ref<VideoPlayer_Behaviour> _videoPlayerBehaviour;
    Ref<Button> _buttonPlus;
    Ref<Rigidbody2D> rb;
    bool moveAllowed = false;  // from a touch that began on a collider until it ends
    float deltaX = 0, deltaY = 0;  // the finger's offset from the screen's position
    float yMin = 0, yMax = 0, xMin = 0, xMax = 0;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace BodyGuide
