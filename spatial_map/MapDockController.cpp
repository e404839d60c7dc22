/*
 * Slides the dock panel in and out from the left edge at one screen width a second. A tap outside
 * the UI, or a call to ShowAndHide, replaces any slide under way with Show or Hide, which shift
 * both x offsets together frame by frame. The open button's active state doubles as the record
 * that the dock is out.
 */
#include "spatial_map/MapDockController.h"

#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/ui/Controls.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

bool DesktopPlayer() {
    const RuntimePlatform p = Application::platform();
    return Application::isEditor() || p == RuntimePlatform::Windows || p == RuntimePlatform::OSX;
}

// The share of the screen width that the panel goes beyond the edge when out of view.
constexpr float kOutMargin = 0.01f;

}  // namespace

void MapDockController::Awake() { rectTransform = Ref<RectTransform>(GetComponent<RectTransform>()); }

void MapDockController::Update() {
    bool tapped = false;
    if (DesktopPlayer() && Input::GetMouseButtonDown(0) && !EventSystem::IsPointerOverGameObject()) {
        tapped = true;
    } else if (Input::touchCount() > 0) {
        // Only the first finger counts, and only in the frame it lands, so holding it does not
        // toggle again. The UI test is given that finger's id because without it the test would
        // not be tied to this touch.
        const Touch first = Input::GetTouch(0);
        tapped = first.phase == TouchPhase::Began && !EventSystem::IsPointerOverGameObject(first.fingerId);
    }
    // Show hides the button at its start and Hide shows it at its end. A tap while the panel
    // slides in therefore turns it back, while a tap during the slide out just carries on hiding.
    if (tapped) ShowAndHide(OpenButton && OpenButton->gameObject().activeSelf());
}

// Two slides at once would both write the offsets. The new one reads the current offsets, so it
// continues from wherever the panel stopped.
void MapDockController::ShowAndHide(bool isShow) {
    StopAllRoutines();
    StartRoutine(isShow ? Show() : Hide());
}

void MapDockController::Apply(const glm::vec2& lower, const glm::vec2& upper) {
    if (!rectTransform) return;
    rectTransform->SetOffsetMin(lower);
    rectTransform->SetOffsetMax(upper);
}

Routine MapDockController::Show() {
    if (!rectTransform) co_return;
    glm::vec2 lower = rectTransform->offsetMin(), upper = rectTransform->offsetMax();
    if (OpenButton) OpenButton->gameObject().SetActive(false);
    while (upper.x < 0) {
        const float d = static_cast<float>(Time::deltaTime()) * static_cast<float>(Screen::width());
        lower.x += d;
        upper.x += d;
        Apply(lower, upper);
        // A frame's step can overshoot the edge, so both offsets are set to exactly 0; equal
        // offsets leave the width as the anchors give it.
        if (upper.x > 0) {
            lower.x = upper.x = 0;
            Apply(lower, upper);
        }
        co_await NextFrame{};
    }
}

Routine MapDockController::Hide() {
    if (!rectTransform) co_return;
    glm::vec2 lower = rectTransform->offsetMin(), upper = rectTransform->offsetMax();
    // With a panel 300 wide on a screen 1000 wide this is -(300 + 10) = -310, reached in about
    // 0.31 seconds.
    const float out = -(rectTransform->rect().width + static_cast<float>(Screen::width()) * kOutMargin);
    while (upper.x > out && lower.x > out) {
        const float d = static_cast<float>(Time::deltaTime()) * static_cast<float>(Screen::width());
        lower.x -= d;
        upper.x -= d;
        Apply(lower, upper);
        if (upper.x < out) {
            lower.x = upper.x = out;
            Apply(lower, upper);
        }
        co_await NextFrame{};
    }
    // If the panel is already out, the loop is skipped and only the button is shown.
    if (OpenButton) OpenButton->gameObject().SetActive(true);
}

RETABLO_CLASS(MapDockController, Behaviour) {
    c.Field("OpenButton", &MapDockController::OpenButton);
    c.Field("rectTransform", &MapDockController::rectTransform);
    c.Operation("ShowAndHide", &MapDockController::ShowAndHide);
}

}  // namespace SpatialMap_SparseSpatialMap
