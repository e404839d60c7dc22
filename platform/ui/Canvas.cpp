/*
 * Draws the interface onto the screen texture, canvas by canvas, and the current popup above them.
 * DrawInterface sorts the root canvases and DrawObject walks each tree, passing every parent's
 * Frame down so that Place can turn anchors, offsets and scale into pixels. DrawElements then
 * paints an object's components in a fixed back-to-front order, with colours tinted by the state
 * of its control. ScreenRectOf repeats the same placement for a single object, so a change to
 * Place moves both what is drawn and what is reported. No layout is kept between frames.
 */
#include "platform/ui/Canvas.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Timeline.h"
#include "platform/media/Video.h"
#include "platform/render/Art.h"
#include "platform/render/Font.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UI.h"
#include "platform/ui/VideoPicture.h"

#include <algorithm>
#include <cmath>

namespace retablo {
namespace {

// Where an object sits: its rectangle and its pivot, in screen pixels.
struct Frame {
    // Children take their anchors from rect, but a nonzero local position is measured from pivot,
    // so both must be handed down.
    ScreenRect rect;
    glm::vec2 pivot{0, 0};
};

Frame ScreenFrame() {
    return {{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}, {0, 0}};
}

// Anchors give fractions of the parent, sizeDelta is added to the span between them, and a nonzero
// local x or y overrides the anchored position. In a 400 by 200 parent at the origin, with anchors
// and pivot at 0.5, sizeDelta (100, 50), anchoredPosition (10, 0) and scale 1, the pivot lands at
// (210, 100) and the corner at (160, 75).
Frame Place(const RectTransform& rt, const Frame& parent) {
    const ScreenRect& p = parent.rect;
    const glm::vec2 origin{p.x, p.y}, size{p.width, p.height};
    const glm::vec2 aMin = origin + size * rt.anchorMin, aMax = origin + size * rt.anchorMax;
    const Transform& t = rt.gameObject().transform();
    const glm::vec3 local = t.localPosition(), scale = t.localScale();
    glm::vec2 own = (aMax - aMin) + rt.sizeDelta;
    // Scaling comes before the corner is worked out, so the object grows around its pivot and the
    // pivot stays put.
    own *= glm::vec2(scale.x, scale.y);
    const glm::vec2 pivot = local.x != 0 || local.y != 0 ? parent.pivot + glm::vec2(local.x, local.y)
                                                         : aMin + (aMax - aMin) * rt.pivot + rt.anchoredPosition;
    const glm::vec2 lowerLeft = pivot - own * rt.pivot;
    return {{lowerLeft.x, lowerLeft.y, own.x, own.y}, pivot};
}

Color Times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
float Luminance(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
// Writing that reads on that background.
Color InkOn(const Color& background) {
    // A background with alpha under 0.35 counts as absent and gets white ink. kAccent has
    // luminance 0.454, so it gets white too; kTrack, at about 0.84, gets dark ink.
    return background.a < 0.35f || Luminance(background) < 0.55f ? Color{1, 1, 1, 1} : Color{0.13f, 0.13f, 0.15f, 1};
}
float Shorter(const ScreenRect& r) { return std::min(r.width, r.height); }

constexpr Color kAccent{0.2f, 0.5f, 0.9f, 1};
constexpr Color kTrack{0.82f, 0.84f, 0.87f, 1};
constexpr Color kHandle{1, 1, 1, 1};
constexpr Color kBorder{0.55f, 0.58f, 0.62f, 1};

void DrawImage(Painter& p, const ScreenRect& r, const Image& image, const Color& tint, bool rounded) {
    const Color colour = Times(image.color, tint);
    if (image.sprite) {
        // A sprite with no picture falls through to the plain fill, so the object still shows in
        // its own colour.
        if (const RgbaImage* picture = ArtPicture("Sprites/" + image.sprite->name())) {
            p.Draw(r, *picture, colour);
            return;
        }
    }
    p.Fill(r, colour, rounded ? Shorter(r) * 0.18f : 0);
}

void DrawCaption(Painter& p, const ScreenRect& r, const std::string& caption, const Color& background) {
    const ScreenRect inner{r.x + r.width * 0.06f, r.y + r.height * 0.08f, r.width * 0.88f, r.height * 0.84f};
    // The largest size tried is 42% of the height, capped at 512; FitTextSize works from the same
    // inner rectangle that the text is drawn in.
    const int size = FitTextSize(caption, inner, static_cast<int>(std::min(r.height * 0.42f, 512.f)), true);
    DrawText(p, inner, caption, {size, TextAnchor::MiddleCenter, true, InkOn(background)});
}

void DrawSlider(Painter& p, const ScreenRect& r, float share, const Color& tint) {
    // clamp would let NaN through and spoil every coordinate below, so a share that is not finite
    // counts as 0.
    share = std::isfinite(share) ? std::clamp(share, 0.f, 1.f) : 0;
    const float h = std::max(2.f, r.height * 0.22f), knob = std::min(r.height, r.width) * 0.8f;
    // The track is inset by half a knob at each end, which keeps the knob inside r at 0 and 1. For
    // a 200 by 40 slider the knob is 32 and the track runs from 16 to 184; a share of 0.25 centres
    // the knob at 58.
    const ScreenRect track{r.x + knob * 0.5f, r.y + (r.height - h) * 0.5f, std::max(0.f, r.width - knob), h};
    p.Fill(track, Times(kTrack, tint), h * 0.5f);
    p.Fill({track.x, track.y, track.width * share, h}, Times(kAccent, tint), h * 0.5f);
    const float cx = track.x + track.width * share;
    const ScreenRect handle{cx - knob * 0.5f, r.y + (r.height - knob) * 0.5f, knob, knob};
    p.Fill(handle, Times(kBorder, tint), knob * 0.5f);
    p.Fill({handle.x + 1, handle.y + 1, knob - 2, knob - 2}, Times(kHandle, tint), knob * 0.5f - 1);
}

void DrawScrollbar(Painter& p, const ScreenRect& r, float value, float size, const Color& tint) {
    value = std::isfinite(value) ? std::clamp(value, 0.f, 1.f) : 0;
    size = std::isfinite(size) ? std::clamp(size, 0.f, 1.f) : 0;
    p.Fill(r, Times(kTrack, tint), Shorter(r) * 0.5f);
    ScreenRect handle = r;
    if (r.width >= r.height) {
        // The handle is never shorter than the bar is thick, so it can still be seen when size is
        // near 0. A 300 by 20 bar with size 0.02 gets a handle of 20 rather than 6, and value 0.5
        // puts it at 140. The position spans only the free length, so value 1 ends flush with the
        // bar.
        handle.width = std::max(r.height, r.width * size);
        handle.x = r.x + (r.width - handle.width) * value;
    } else {
        handle.height = std::max(r.width, r.height * size);
        handle.y = r.y + (r.height - handle.height) * value;
    }
    p.Fill(handle, Times(kAccent, tint), Shorter(handle) * 0.5f);
}

void DrawToggle(Painter& p, const ScreenRect& r, bool on, const Color& tint) {
    const float side = Shorter(r) * 0.8f;
    // Both offsets use the height, which centres the box in a square at the left end and leaves
    // the rest of the row for the caption.
    const ScreenRect box{r.x + (r.height - side) * 0.5f, r.y + (r.height - side) * 0.5f, side, side};
    p.Fill(box, Times(on ? kAccent : kBorder, tint), side * 0.2f);
    if (!on) p.Fill({box.x + 2, box.y + 2, side - 4, side - 4}, Times(kHandle, tint), side * 0.2f - 2);
    else p.Fill({box.x + side * 0.28f, box.y + side * 0.28f, side * 0.44f, side * 0.44f}, Times(kHandle, tint), side * 0.08f);
}

void DrawInputField(Painter& p, const ScreenRect& r, const InputField& field, const Color& tint) {
    p.Fill(r, Times(kBorder, tint), Shorter(r) * 0.15f);
    p.Fill({r.x + 2, r.y + 2, r.width - 4, r.height - 4}, Times(kHandle, tint), Shorter(r) * 0.15f - 2);
    // A margin of a quarter of the height on each side keeps the text off the border.
    const ScreenRect inner{r.x + r.height * 0.25f, r.y, r.width - r.height * 0.5f, r.height};
    DrawText(p, inner, field.text(), {static_cast<int>(std::min(r.height * 0.45f, 512.f)), TextAnchor::MiddleLeft, false,
                                      {0.13f, 0.13f, 0.15f, 1}});
}

// What an object shows in its rectangle.
void DrawElements(Painter& p, const GameObject& g, const ScreenRect& r) {
    const Button* button = g.GetComponent<Button>();
    const Toggle* toggle = g.GetComponent<Toggle>();
    Color tint{1, 1, 1, 1};
    // When an object has both controls, the button's tint wins.
    if (button) tint = button->colors.Tint(button->pressable());
    else if (toggle) tint = toggle->colors.Tint(toggle->workable());
    Color background{0, 0, 0, 0};

    if (const Image* image = g.GetComponent<Image>()) {
        DrawImage(p, r, *image, tint, button != nullptr);
        // Only an Image sets the background. Without one it stays transparent, and InkOn then
        // picks white for captions.
        background = Times(image->color, tint);
    }
    const auto* video = g.GetComponent<VideoPlayer>();
    // A RawImage shows its texture first, then the object's video, then a flat colour. Without a
    // RawImage, the video is drawn only if there is no Image, which it would otherwise cover.
    if (const RawImage* raw = g.GetComponent<RawImage>()) {
        if (const Texture* texture = raw->texture.get()) p.Draw(r, *texture, raw->color);
        else if (video) DrawVideoFrame(p, r, *video);
        else p.Fill(r, raw->color);
    } else if (video && !g.GetComponent<Image>()) {
        DrawVideoFrame(p, r, *video);
    }
    if (const auto* slider = g.GetComponent<Slider>(); slider && slider->enabled())
        DrawSlider(p, r, slider->normalizedValue(), slider->colors.Tint(slider->workable()));
    if (const auto* bar = g.GetComponent<Scrollbar>(); bar && bar->enabled())
        DrawScrollbar(p, r, bar->value(), bar->size, bar->colors.Tint(bar->workable()));
    if (toggle && toggle->enabled()) {
        DrawToggle(p, r, toggle->isOn(), tint);
        if (!toggle->caption.empty()) {
            // The label starts past the square that holds the box and stops a tenth of the height
            // before the right edge.
            const ScreenRect label{r.x + r.height, r.y, r.width - r.height * 1.1f, r.height};
            DrawText(p, label, toggle->caption, {FitTextSize(toggle->caption, label, static_cast<int>(std::min(r.height * 0.45f, 512.f)), false),
                                                 TextAnchor::MiddleLeft, false, InkOn(background)});
        }
    }
    if (const auto* field = g.GetComponent<InputField>(); field && field->enabled())
        DrawInputField(p, r, *field, field->colors.Tint(field->workable()));
    if (const Text* text = g.GetComponent<Text>())
        DrawText(p, r, text->text, {text->fontSize, text->alignment, text->wrap, text->color});
    if (button && !button->caption.empty() && button->enabled()) DrawCaption(p, r, button->caption, background);
}

void DrawObject(Painter& p, const GameObject& g, const Frame& parent) {
    // An inactive object ends the walk here, so its whole subtree is left out.
    if (!g.activeInHierarchy()) return;
    // An object without a RectTransform draws nothing itself and hands its parent's frame on to
    // its children.
    Frame frame = parent;
    if (const auto* rt = g.GetComponent<RectTransform>()) {
        frame = Place(*rt, parent);
        DrawElements(p, g, frame.rect);
    }
    const ScreenRect saved = p.clip();
    // Intersecting, rather than replacing, keeps a nested scroll view inside the outer one. The
    // saved clip is put back after the children, so siblings drawn later are not cut.
    if (const auto* scroll = g.GetComponent<ScrollRect>(); scroll && scroll->isActiveAndEnabled()) p.IntersectClip(frame.rect);
    for (auto& child : g.children()) DrawObject(p, *child, frame);
    p.SetClip(saved);
}

// The popup on screen now: messages show one after another, each for its own seconds.
const TimelineEvent* ShownPopup() {
    const double now = Time::time();
    // Earlier than any real event time, so the first popup starts at its own time.
    double free = -1e300;
    for (const TimelineEvent& e : Timeline::Seen()) {
        if (e.kind != TimelineKind::Popup) continue;
        const double start = std::max(e.time, free);
        free = start + std::max(0.0, e.seconds);
        if (start <= now && now < free) return &e;
    }
    return nullptr;
}

void DrawPopup(Painter& p, const std::string& message) {
    const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    // Sizes are designed for a 360 by 640 screen and scaled by the tighter side: at 720 by 1280
    // the unit is 2, the text size 30 and the box 640 wide.
    const float unit = std::min(w / 360.f, h / 640.f);
    const int size = std::max(1, static_cast<int>(std::lround(15 * unit)));
    const float boxWidth = w - 40 * unit, pad = 14 * unit;
    // Laid out with the size, width and wrapping used for drawing below, so the box height matches
    // the lines drawn. An empty message still gets the height of one line.
    const auto lines = LayOutText(message, size, boxWidth - 2 * pad, true);
    const float textHeight = LineHeight(size) * static_cast<float>(std::max<size_t>(1, lines.size()));
    const ScreenRect box{20 * unit, h * 0.14f, boxWidth, textHeight + 2 * pad};
    p.Fill(box, {0.1f, 0.11f, 0.13f, 0.88f}, 12 * unit);
    DrawText(p, {box.x + pad, box.y + pad, box.width - 2 * pad, textHeight}, message,
             {size, TextAnchor::MiddleCenter, true, {1, 1, 1, 1}});
}

// Initialising this constant is what registers the overlay; its value is not read here.
const bool kDrawn = AddScreenOverlay([](Texture& screen) { DrawInterface(screen); });

}  // namespace

// Places the chain of ancestors from the root down, since each frame depends on the one above.
// Whether the object is active or under a canvas is not considered.
std::optional<ScreenRect> ScreenRectOf(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* g = &object; g; g = g->parent()) chain.push_back(g);
    Frame frame = ScreenFrame();
    bool own = false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // Reset at each step, so after the loop it speaks for the object itself, the last in the
        // chain. Without its own RectTransform the frame would be an ancestor's, and the result is
        // nullopt.
        own = false;
        if (const auto* rt = (*it)->GetComponent<RectTransform>()) {
            frame = Place(*rt, frame);
            own = true;
        }
    }
    if (!own) return std::nullopt;
    return frame.rect;
}

void DrawInterface(Texture& screen) {
    std::vector<std::pair<int, const GameObject*>> canvases;
    // Only a Canvas on an active root starts a drawing; one deeper in a tree has no effect on the
    // order.
    for (GameObject* root : Engine::Instance().Roots())
        if (root->activeInHierarchy())
            if (const Canvas* c = root->GetComponent<Canvas>(); c && c->enabled())
                canvases.emplace_back(c->sortingOrder, root);
    // A stable sort keeps canvases of equal sortingOrder in the order of Roots, so they do not
    // swap places between frames while that order holds. Higher orders are drawn later and end up
    // on top.
    std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
    Painter painter(screen);
    for (auto& [order, root] : canvases) DrawObject(painter, *root, ScreenFrame());
    if (const TimelineEvent* popup = ShownPopup()) DrawPopup(painter, popup->text);
}

RETABLO_CLASS(Canvas, Behaviour) { c.Field("sortingOrder", &Canvas::sortingOrder); }

}  // namespace retablo
