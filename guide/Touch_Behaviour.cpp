/*
 * Drags a 2D body with one finger inside the middle of the screen. Start finds the body and works
 * out the bounds; Update then follows the touch through its phases, from storing the grip to
 * moving the body and letting go. During a drag the plus button is disabled and stateDrag tells
 * the video behaviour about it.
 */
#include "guide/Touch_Behaviour.h"

#include "guide/VideoPlayer_Behaviour.h"
#include "platform/engine/Input.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"

#include <algorithm>

namespace BodyGuide {

using namespace retablo;

namespace {
// A share of a whole number of pixels, in whole pixels, as the bounds are meant.
float Percent(int pixels, int percent) { return static_cast<float>((static_cast<long long>(pixels) * percent) / 100); }
}  // namespace

void Touch_Behaviour::Start() {
    rb = Ref<Rigidbody2D>(GetComponent<Rigidbody2D>());
    const int w = Screen::nativeWidth(), h = Screen::nativeHeight();
    // On a screen 1080 wide the bounds are 216 and 864.
    xMin = Percent(w, 20);
    xMax = Percent(w, 80);
    yMin = Percent(h, 20);
    yMax = Percent(h, 80);
}

void Touch_Behaviour::Update() {
    if (Input::touchCount() != 1) return;
    const Touch touch = Input::GetTouch(0);
    const glm::vec2 p = touch.position;
    // A ray of zero length tests just the point under the finger.
    const bool hit = static_cast<bool>(Physics2D::Raycast(p, {0, 0}, 0));
    const glm::vec3 at = gameObject().transform().position();
    switch (touch.phase) {
        case TouchPhase::Began:
            if (hit) {
                // Keeps the finger's distance from the object, so the object does not jump to the
                // finger. Gripped at 520 with the object at 500, the offset is 20, and a finger at
                // 560 puts it at 540.
                deltaX = p.x - at.x;
                deltaY = p.y - at.y;
                moveAllowed = true;
            }
            break;
        case TouchPhase::Moved:
            // A touch that began off a collider has no grip, so sliding onto one does not start a
            // drag.
            if (hit && moveAllowed) {
                SetButtonEnabled(_buttonPlus.get(), false);
                // The limit applies to the object's position after the offset: with offset 20 and
                // bound 864, a finger at 900 gives 880, held at 864.
                if (rb) rb->MovePosition({std::clamp(p.x - deltaX, xMin, xMax), std::clamp(p.y - deltaY, yMin, yMax)});
                if (_videoPlayerBehaviour) _videoPlayerBehaviour->stateDrag = true;
            }
            break;
        case TouchPhase::Ended:
            moveAllowed = false;
            if (_videoPlayerBehaviour) _videoPlayerBehaviour->stateDrag = false;
            // Clears leftover speed so the body does not drift on after release.
            if (rb) rb->velocity = {0, 0};
            SetButtonEnabled(_buttonPlus.get(), true);
            break;
        case TouchPhase::Stationary:
        case TouchPhase::Canceled: break;
    }
}

// Start overwrites rb and the four bounds, so values set for them earlier do not last.
RETABLO_CLASS(Touch_Behaviour, Behaviour) {
    c.Field("_videoPlayerBehaviour", &Touch_Behaviour::_videoPlayerBehaviour);
    c.Field("_buttonPlus", &Touch_Behaviour::_buttonPlus);
    c.Field("rb", &Touch_Behaviour::rb);
    c.Field("moveAllowed", &Touch_Behaviour::moveAllowed);
    c.Field("deltaX", &Touch_Behaviour::deltaX);
    c.Field("deltaY", &Touch_Behaviour::deltaY);
    c.Field("yMin", &Touch_Behaviour::yMin);
    c.Field("yMax", &Touch_Behaviour::yMax);
    c.Field("xMin", &Touch_Behaviour::xMin);
    c.Field("xMax", &Touch_Behaviour::xMax);
}

}  // namespace BodyGuide
