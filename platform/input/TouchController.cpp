/*
 * Turns the touches of the current frame into changes of the target's transform. Update picks a
 * handler by the number of touches, and both handlers work from the movement since the frame
 * before, so no gesture state is kept between frames. TwoFingers can push, turn and scale in one
 * frame, in that order.
 */
#include "platform/input/TouchController.h"

#include "platform/engine/Input.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace retablo {

namespace {
// The part of two movements along one axis that both share.
float Shared(float a, float b) {
    // Movements of 3 and 5 share 3, -3 and -5 share -3, and 3 and -5 share 0.
    if (a > 0 && b > 0) return std::min(a, b);
    if (a < 0 && b < 0) return std::max(a, b);
    return 0;
}

glm::vec3 Forward(const Lens& c) { return c.gameObject().transform().rotation() * glm::vec3(0, 0, 1); }
}  // namespace

void TouchController::TurnOn(GameObject* t, Lens* c, bool oneDrag, bool twoDrag, bool twoScale, bool twoRotate) {
    target = t;
    camera = c;
    oneFingerDrag = oneDrag;
    twoFingerDrag = twoDrag;
    twoFingerScale = twoScale;
    twoFingerRotate = twoRotate;
    on_ = true;
}

// The target, camera and switches keep their values; Update just stops acting on them.
void TouchController::TurnOff() { on_ = false; }

void TouchController::Update() {
    if (!on_ || !target) return;
    const int n = Input::touchCount();
    if (n == 1) OneFinger(target->transform());
    else if (n == 2) TwoFingers(target->transform());
}

void TouchController::OneFinger(Transform& t) {
    const Touch touch = Input::GetTouch(0);
    if (!oneFingerDrag || !camera || touch.overInterface || touch.phase != TouchPhase::Moved) return;
    if (touch.deltaPosition == glm::vec2(0)) return;
    const Lens& cam = *camera;
    const glm::vec3 forward = Forward(cam), at = t.position();
    const float depth = glm::dot(at - cam.gameObject().transform().position(), forward);
    if (!(depth > 0)) return;  // behind the camera nothing is under the finger
    // Where the rays through the finger's last and present points meet the view plane.
    auto onPlane = [&](glm::vec2 screen) {
        // A slanted ray travels further than the plane's depth, hence the division: at depth 2
        // with a dot product of 0.8 it goes 2.5.
        const Ray r = cam.ScreenPointToRay(screen);
        return r.GetPoint(glm::dot(at - r.origin, forward) / glm::dot(r.direction, forward));
    };
    // Adding only the difference of the two points keeps the target's offset from the finger, so
    // it doesn't jump when first touched.
    t.SetPosition(at + onPlane(touch.position) - onPlane(touch.position - touch.deltaPosition));
}

void TouchController::TwoFingers(Transform& t) {
    const Touch a = Input::GetTouch(0), b = Input::GetTouch(1);
    if (a.overInterface || b.overInterface) return;
    if (a.deltaPosition == glm::vec2(0) && b.deltaPosition == glm::vec2(0)) return;
    const glm::vec2 common{Shared(a.deltaPosition.x, b.deltaPosition.x), Shared(a.deltaPosition.y, b.deltaPosition.y)};

    if (twoFingerDrag && camera && common.y != 0) {
        const Lens& cam = *camera;
        const glm::vec3 forward = Forward(cam), at = t.position();
        const float depth = glm::dot(at - cam.gameObject().transform().position(), forward);
        float step = common.y / static_cast<float>(Screen::height()) * kMetresPerScreenHeight;
        // With the near plane at 0.3 and a depth of 0.5, a step of -0.4 is cut to -0.2. The inner
        // min keeps the limit at or below 0, so a target already too near stays put and isn't
        // pushed away.
        if (step < 0) step = std::max(step, std::min(0.f, cam.nearClipPlane - depth));
        t.SetPosition(at + forward * step);
    }
    // Half a screen width to the right turns the target by -90 degrees.
    if (twoFingerRotate && common.x != 0)
        t.RotateAround({0, 1, 0}, -common.x / static_cast<float>(Screen::width()) * kDegreesPerScreenWidth);
    if (twoFingerScale) {
        const float before = glm::distance(a.position - a.deltaPosition, b.position - b.deltaPosition);
        const float now = glm::distance(a.position, b.position);
        // Fingers going from 200 to 250 pixels apart scale by 1.25. A zero distance is skipped: it
        // would give an infinite factor, or a scale of 0 that no later ratio could undo.
        if (before > 0 && now > 0 && now != before) t.SetLocalScale(t.localScale() * (now / before));
    }
}

RETABLO_CLASS(TouchController, Behaviour) {
    c.Field("target", &TouchController::target);
    c.Field("camera", &TouchController::camera);
    c.Field("oneFingerDrag", &TouchController::oneFingerDrag);
    c.Field("twoFingerDrag", &TouchController::twoFingerDrag);
    c.Field("twoFingerScale", &TouchController::twoFingerScale);
    c.Field("twoFingerRotate", &TouchController::twoFingerRotate);
    c.Property("isOn", [](const TouchController& t) { return t.isOn(); });
    c.Operation("TurnOn", &TouchController::TurnOn);
    c.Operation("TurnOff", &TouchController::TurnOff);
}

}  // namespace retablo
