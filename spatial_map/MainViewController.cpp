/*
 * Switches the main view's buttons and pulses the Create button while the map grid has no cells.
 * Each showing resets the button's colours and starts one Twinkle routine, which converts the
 * three colours to HSV, shifts their saturation a little each frame and converts them back. The
 * pulse ends by itself once the grid has a cell, restoring the colours it started from.
 */
#include "spatial_map/MainViewController.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"

#include <algorithm>
#include <cmath>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

constexpr Color kCreateNormal{0.2f, 0.58f, 0.988f, 1};
constexpr Color kCreateHighlighted{0.192f, 0.557f, 0.949f, 1};
constexpr Color kCreatePressed{0.157f, 0.455f, 0.773f, 1};
constexpr float kLowerSaturation = 0.2f;
constexpr float kSaturationRate = 0.2f;  // per second

}  // namespace

// For the Create button's normal colour (0.2, 0.58, 0.988) the spread is 0.788, so s = 0.788 /
// 0.988 = 0.798 and h = (4 - 0.38 / 0.788) / 6 = 0.586. Greys keep hue 0, and black also keeps
// saturation 0, which avoids dividing by zero.
Hsv RGBToHSV(const Color& c) {
    const float max = std::max({c.r, c.g, c.b});
    const float min = std::min({c.r, c.g, c.b});
    const float d = max - min;
    Hsv out;
    out.v = max;
    out.s = max > 0 ? d / max : 0;
    if (d > 0) {
        float h;
        if (max == c.r)
            h = (c.g - c.b) / d;
        else if (max == c.g)
            h = 2 + (c.b - c.r) / d;
        else
            h = 4 + (c.r - c.g) / d;
        h /= 6;
        // Only the red case can go negative: (1, 0, 0.5) gives -0.5 / 6 = -0.083, which wraps to
        // 0.917.
        out.h = h < 0 ? h + 1 : h;
    }
    return out;
}

// Saturation is clamped, and hue wraps round, so 1.25 reads as 0.25. Value is used as given.
Color HSVToRGB(const Hsv& hsv) {
    const float s = std::clamp(hsv.s, 0.f, 1.f);
    const float v = hsv.v;
    if (s <= 0) return {v, v, v, 1};
    const float h6 = (hsv.h - std::floor(hsv.h)) * 6;
    // The remainder matters when a tiny negative hue rounds up to exactly 1 after wrapping: h6 is
    // then 6, which must count as sector 0.
    const int sector = static_cast<int>(h6) % 6;
    const float f = h6 - std::floor(h6);
    // With h = 0.586, s = 0.2 and v = 0.988, h6 is 3.52, so the sector is 3 and f is 0.52. That
    // gives p = 0.79 and q = 0.886, and the result is about (0.79, 0.886, 0.988), a pale blue.
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

// Stopping the old pulse and resetting the colours must come before Twinkle starts: it takes the
// colours it finds as the full ones, so a half-faded button would lower the top of the pulse.
void MainViewController::OnEnable() {
    StopAllRoutines();
    if (Create) {
        ColorBlock colors = Create->colors;
        colors.normalColor = kCreateNormal;
        colors.highlightedColor = kCreateHighlighted;
        colors.pressedColor = kCreatePressed;
        Create->colors = colors;
    }
    if (ClearPupup) ClearPupup->SetActive(false);
    StartRoutine(Twinkle(Create));
}

void MainViewController::EnableEdit(bool enable) {
    if (Edit) Edit->interactable = enable;
}

void MainViewController::EnablePreview(bool enable) {
    if (Preview) Preview->interactable = enable;
}

Routine MainViewController::Twinkle(Ref<Button> button) {
    auto cellCount = [this] { return MapGrid ? MapGrid->CellCount() : 0; };
    // The grid builds its cells when it is enabled, after this view: the first step waits
    // until every behaviour of the showing has been enabled, later in the same frame.
    co_await WaitForEndOfFrame{};
    if (cellCount() > 0 || !button) co_return;
    ColorBlock colors = button->colors;
    // The originals are kept so that the end of the pulse restores them exactly, without rounding
    // from the conversion.
    const std::array<Color, 3> saved{colors.normalColor, colors.highlightedColor, colors.pressedColor};
    std::array<Hsv, 3> hsv{RGBToHSV(saved[0]), RGBToHSV(saved[1]), RGBToHSV(saved[2])};
    const float lower = kLowerSaturation;
    const float upper = hsv[0].s;
    bool falling = true;
    for (;;) {
        // The button may be destroyed while the routine waits for the next frame, so it is tested
        // again on each pass.
        if (!button) co_return;
        if (cellCount() > 0) {
            colors.normalColor = saved[0];
            colors.highlightedColor = saved[1];
            colors.pressedColor = saved[2];
            button->colors = colors;
            co_return;
        }
        const float step = static_cast<float>(Time::deltaTime()) * (falling ? -kSaturationRate : kSaturationRate);
        // All three colours move by the same step and turn when the first reaches a limit. From
        // about 0.8 down to 0.2 at 0.2 a second, one fall takes roughly 3 seconds.
        for (auto& t : hsv) t.s += step;
        if (hsv[0].s >= upper) {
            for (auto& t : hsv) t.s = upper;
            falling = true;
        } else if (hsv[0].s < lower) {
            for (auto& t : hsv) t.s = lower;
            falling = false;
        }
        colors.normalColor = HSVToRGB(hsv[0]);
        colors.highlightedColor = HSVToRGB(hsv[1]);
        colors.pressedColor = HSVToRGB(hsv[2]);
        // `colors` is a local copy, so the button changes only when the whole block is assigned
        // back.
        button->colors = colors;
        co_await NextFrame{};
    }
}

RETABLO_CLASS(MainViewController, Behaviour) {
    c.Field("Edit", &MainViewController::Edit);
    c.Field("Preview", &MainViewController::Preview);
    c.Field("Create", &MainViewController::Create);
    c.Field("ClearPupup", &MainViewController::ClearPupup);
    c.Field("MapGrid", &MainViewController::MapGrid);
    c.Operation("EnableEdit", &MainViewController::EnableEdit);
    c.Operation("EnablePreview", &MainViewController::EnablePreview);
}

}  // namespace SpatialMap_SparseSpatialMap
