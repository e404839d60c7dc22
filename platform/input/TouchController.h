#pragma once
// The touch-gesture controller: while turned on, it moves, turns and scales a target by the
// fingers on the screen, through a camera's lens, each gesture under its own switch.
//
// Every frame it reads the touches (Input.h) and acts only on one or two of them, none of
// which is over a user-interface element:
// - one-finger drag: a moving finger drags the target in the camera's view plane (the plane
//   through the target facing the camera), so that the target's point stays under the
//   finger; its distance in front of the camera does not change.
// - two fingers: their common movement is, on each screen axis, the smaller of the two
//   fingers' movements when both go the same way, and none when they go opposite ways
//   (a pinch, or one finger standing still, moves nothing).
//   - two-finger drag: common movement up pushes the target away along the camera's
//     forward axis, by kMetresPerScreenHeight for each screen height; down brings it nearer,
//     but never nearer than the camera's near clip plane.
//   - two-finger rotate: common movement right turns the target about the world's up axis
//     through its position by kDegreesPerScreenWidth for each screen width, its side that
//     faces the camera following the fingers (right is a negative angle about up).
//   - two-finger scale: the target's local scale is multiplied by the ratio of the fingers'
//     distance now to their distance a frame before.
// Three or more fingers move nothing. A target or camera that is absent (none, or destroyed)
// leaves the gestures that need it without effect: the one-finger and two-finger drags need
// both.
#include "platform/engine/Engine.h"
#include "platform/engine/Lens.h"

namespace retablo {

class TouchController : public Behaviour {
public:
    static constexpr float kMetresPerScreenHeight = 1;
    static constexpr float kDegreesPerScreenWidth = 180;

    Ref<GameObject> target;
    Ref<Lens> camera;
    bool oneFingerDrag = false;
    bool twoFingerDrag = false;
    bool twoFingerScale = false;
    bool twoFingerRotate = false;

    // The target follows the switched-on gestures from the next frame until turned off;
    // turning on again replaces the target, the camera and the switches.
    void TurnOn(GameObject* target, Lens* camera, bool oneFingerDrag, bool twoFingerDrag, bool twoFingerScale,
                bool twoFingerRotate);
    void TurnOff();
    bool isOn() const { return on_; }

protected:
    void Update() override;

private:
    void OneFinger(Transform& t);
    void TwoFingers(Transform& t);
    bool on_ = false;
};

}  // namespace retablo
