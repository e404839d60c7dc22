/*
 * Draws the interface over a finished picture by walking each canvas's object tree from the root
 * down. At each step the parent's frame (rectangle and pivot) is turned into the child's, so no
 * layout is stored between draws and a change to a transform shows in the next one. An upright
 * object paints straight into the current painter. A turned one first measures what its subtree
 * covers, paints that into a layer and lays the layer back through a matrix. The measuring walk
 * and the drawing walk must place, clip and skip objects alike, or layers come out the wrong size.
 * Shared state is the painter's clip and a per-thread pool of layers, each put back after use.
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

#include <glm/gtc/quaternion.hpp>
#include <glm/mat2x2.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace retablo {
namespace {

// Where an object sits: its rectangle and its pivot, in screen pixels.
struct Frame {
    ScreenRect rect;
    glm::vec2 pivot{0, 0};
};

// The outermost frame, which roots are placed against. Its pivot is the lower left corner, so a
// moved root's local position counts from there.
Frame ScreenFrame() {
    return {{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}, {0, 0}};
}

// Works out an object's frame from its parent's. With a parent of 800 x 600 at 0,0, anchors 0 to
// 1, sizeDelta -100,-50, pivot 0.5,0.5 and nothing moved, the size is 700 x 550, the pivot lands
// at 400,300 and the lower left corner at 50,25.
Frame Place(const RectTransform& rt, const Frame& parent) {
    const ScreenRect& p = parent.rect;
    const glm::vec2 origin{p.x, p.y}, size{p.width, p.height};
    const glm::vec2 aMin = origin + size * rt.anchorMin, aMax = origin + size * rt.anchorMax;
    const Transform& t = rt.gameObject().transform();
    const glm::vec3 local = t.localPosition(), scale = t.localScale();
    glm::vec2 own = (aMax - aMin) + rt.sizeDelta;
    // Scaling comes before the corner is found, so the rectangle grows about its pivot. Children
    // see the scaled rectangle through their anchors, but their own sizeDelta and local position
    // are not multiplied by it.
    own *= glm::vec2(scale.x, scale.y);
    // A local position of exactly 0,0 means "not moved" and leaves the anchors in charge; z plays
    // no part in the choice.
    const glm::vec2 pivot = local.x != 0 || local.y != 0 ? parent.pivot + glm::vec2(local.x, local.y)
                                                         : aMin + (aMax - aMin) * rt.pivot + rt.anchoredPosition;
    const glm::vec2 lowerLeft = pivot - own * rt.pivot;
    return {{lowerLeft.x, lowerLeft.y, own.x, own.y}, pivot};
}

Color Times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
float Luminance(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
// Writing that reads on that background.
Color InkOn(const Color& background) {
    // A background under 0.35 alpha counts as dark whatever its colour, so it gets white writing.
    // The accent blue has luminance 0.06 + 0.295 + 0.099 = 0.454, under 0.55, and gets white too;
    // opaque white gives 1 and gets the dark ink.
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
        // With no picture to be had, control falls through to the plain fill below, so the object
        // still shows.
        if (const RgbaImage* picture = ArtPicture("Sprites/" + image.sprite->name())) {
            p.DrawArt(r, *picture, colour);
            return;
        }
    }
    p.Fill(r, colour, rounded ? Shorter(r) * 0.18f : 0);
}

void DrawCaption(Painter& p, const ScreenRect& r, const std::string& caption, const Color& background) {
    // The margins are 6% of the width and 8% of the height on each side. A 200 x 50 button leaves
    // 176 x 42 for the caption, with a text size of at most 21.
    const ScreenRect inner{r.x + r.width * 0.06f, r.y + r.height * 0.08f, r.width * 0.88f, r.height * 0.84f};
    const int size = FitTextSize(caption, inner, static_cast<int>(std::min(r.height * 0.42f, 512.f)), true);
    DrawText(p, inner, caption, {size, TextAnchor::MiddleCenter, true, InkOn(background)});
}

void DrawSlider(Painter& p, const ScreenRect& r, float share, const Color& tint) {
    // The finite test has to come first: clamp hands a NaN straight back, and it would then spread
    // into every rectangle below.
    share = std::isfinite(share) ? std::clamp(share, 0.f, 1.f) : 0;
    const float h = std::max(2.f, r.height * 0.22f), knob = std::min(r.height, r.width) * 0.8f;
    // The track is inset by half a knob at both ends, so the knob stays inside the rectangle at 0
    // and at 1. For 200 x 40 the knob is 32 and the track 168 wide from 16; a share of 0.5 centres
    // the knob at 16 + 84 = 100.
    const ScreenRect track{r.x + knob * 0.5f, r.y + (r.height - h) * 0.5f, std::max(0.f, r.width - knob), h};
    p.Fill(track, Times(kTrack, tint), h * 0.5f);
    p.Fill({track.x, track.y, track.width * share, h}, Times(kAccent, tint), h * 0.5f);
    const float cx = track.x + track.width * share;
    const ScreenRect handle{cx - knob * 0.5f, r.y + (r.height - knob) * 0.5f, knob, knob};
    p.Fill(handle, Times(kBorder, tint), knob * 0.5f);
    // The border is a full disc with a white one a pixel smaller all round laid over it, so the
    // order of these two fills matters.
    p.Fill({handle.x + 1, handle.y + 1, knob - 2, knob - 2}, Times(kHandle, tint), knob * 0.5f - 1);
}

void DrawScrollbar(Painter& p, const ScreenRect& r, float value, float size, const Color& tint) {
    value = std::isfinite(value) ? std::clamp(value, 0.f, 1.f) : 0;
    size = std::isfinite(size) ? std::clamp(size, 0.f, 1.f) : 0;
    p.Fill(r, Times(kTrack, tint), Shorter(r) * 0.5f);
    ScreenRect handle = r;
    // The longer side decides the direction, and a square bar runs sideways.
    if (r.width >= r.height) {
        // The handle is never shorter than the bar is thick, so a size of 0 still leaves one to
        // see. On a 200 x 20 bar a size of 0.25 gives a handle 50 long, and a value of 1 puts it
        // at 150, flush with the end.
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
    // The box sits in the square at the left end, as wide as the object is high, and the caption
    // starts where that square stops. At 200 x 40 the box is 32 a side at 4,4 and the label runs
    // from 40 for 156.
    const ScreenRect box{r.x + (r.height - side) * 0.5f, r.y + (r.height - side) * 0.5f, side, side};
    p.Fill(box, Times(on ? kAccent : kBorder, tint), side * 0.2f);
    if (!on) p.Fill({box.x + 2, box.y + 2, side - 4, side - 4}, Times(kHandle, tint), side * 0.2f - 2);
    else p.Fill({box.x + side * 0.28f, box.y + side * 0.28f, side * 0.44f, side * 0.44f}, Times(kHandle, tint), side * 0.08f);
}

void DrawInputField(Painter& p, const ScreenRect& r, const InputField& field, const Color& tint) {
    p.Fill(r, Times(kBorder, tint), Shorter(r) * 0.15f);
    // The white fill leaves two pixels of the border colour showing on each side; its corner
    // radius shrinks by the same two so the curves stay parallel.
    p.Fill({r.x + 2, r.y + 2, r.width - 4, r.height - 4}, Times(kHandle, tint), Shorter(r) * 0.15f - 2);
    const ScreenRect inner{r.x + r.height * 0.25f, r.y, r.width - r.height * 0.5f, r.height};
    DrawText(p, inner, field.text(), {static_cast<int>(std::min(r.height * 0.45f, 512.f)), TextAnchor::MiddleLeft, false,
                                      {0.13f, 0.13f, 0.15f, 1}});
}

// What an object shows in its rectangle.
void DrawElements(Painter& p, const GameObject& g, const ScreenRect& r) {
    // A Button's tint wins when the object has both a Button and a Toggle. This tint colours the
    // Image; a slider, scrollbar or input field further down asks its own colours instead.
    const Button* button = g.GetComponent<Button>();
    const Toggle* toggle = g.GetComponent<Toggle>();
    Color tint{1, 1, 1, 1};
    if (button) tint = button->colors.Tint(button->pressable());
    else if (toggle) tint = toggle->colors.Tint(toggle->workable());
    // Stays clear when there is no Image, which makes captions white. With an Image it is the
    // image's colour times the tint; the sprite's own pixels are not looked at, so a dark picture
    // with a white colour still gets dark ink.
    Color background{0, 0, 0, 0};

    if (const Image* image = g.GetComponent<Image>()) {
        DrawImage(p, r, *image, tint, button != nullptr);
        background = Times(image->color, tint);
    }
    const auto* video = g.GetComponent<VideoPlayer>();
    if (const RawImage* raw = g.GetComponent<RawImage>()) {
        // A set texture hides the video, and with neither of them the colour alone fills the
        // rectangle.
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
            const ScreenRect label{r.x + r.height, r.y, r.width - r.height * 1.1f, r.height};
            DrawText(p, label, toggle->caption, {FitTextSize(toggle->caption, label, static_cast<int>(std::min(r.height * 0.45f, 512.f)), false),
                                                 TextAnchor::MiddleLeft, false, InkOn(background)});
        }
    }
    if (const auto* field = g.GetComponent<InputField>(); field && field->enabled())
        DrawInputField(p, r, *field, field->colors.Tint(field->workable()));
    if (const Text* text = g.GetComponent<Text>()) {
        if (!text->text.empty() && text->backdrop.a > 0) p.Fill(r, text->backdrop);
        DrawText(p, r, text->text, {text->fontSize, text->alignment, text->wrap, text->color});
    }
    if (button && !button->caption.empty() && button->enabled()) DrawCaption(p, r, button->caption, background);
}

// How an object's rotation turns what it draws about its pivot, as it looks on the screen:
// the rotation's x-y part (a turn about the screen's axis, or a tilt seen from in front).
// None when it does not turn it.
std::optional<glm::mat2> TurnOf(const GameObject& g) {
    const glm::mat3 m = glm::mat3_cast(g.transform().localRotation());
    const glm::mat2 turn(m);
    // The near-identity test lets rounding noise take the direct path, which needs no layer. All
    // four entries count: a half turn has zeros off the diagonal but -1 on it. A tilt of 60
    // degrees about x leaves 0.5 in the second diagonal entry, so the object is drawn at half
    // height.
    if (std::abs(turn[0][0] - 1) < 1e-5f && std::abs(turn[1][1] - 1) < 1e-5f && std::abs(turn[0][1]) < 1e-5f &&
        std::abs(turn[1][0]) < 1e-5f)
        return std::nullopt;
    return turn;
}

// An area given by its edges, or nothing.
struct Extent {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Emptiness needs its own flag because a single point has no size and is still a valid area.
    // Adding to an empty area replaces it, which keeps the default 0,0 corner from being counted
    // in.
    bool empty = true;
    void Add(const Extent& e) {
        if (e.empty) return;
        if (empty) {
            *this = e;
            return;
        }
        x0 = std::min(x0, e.x0), y0 = std::min(y0, e.y0), x1 = std::max(x1, e.x1), y1 = std::max(y1, e.y1);
    }
    void Add(glm::vec2 p) { Add(Extent{p.x, p.y, p.x, p.y, false}); }
    void Cut(const Extent& e) {
        // Areas that only share an edge end up empty as well: 0 to 10 cut by 10 to 20 leaves 10 to
        // 10.
        if (empty || e.empty) return void(empty = true);
        x0 = std::max(x0, e.x0), y0 = std::max(y0, e.y0), x1 = std::min(x1, e.x1), y1 = std::min(y1, e.y1);
        // No number (a layout gone wrong) ends empty too.
        if (!(x0 < x1) || !(y0 < y1)) empty = true;
    }
    static Extent Of(const ScreenRect& r) { return {r.x, r.y, r.right(), r.top(), false}; }
    // Where the area lands when turned about the pivot.
    Extent Turned(const glm::mat2& turn, glm::vec2 pivot) const {
        Extent out;
        if (empty) return out;
        for (glm::vec2 c : {glm::vec2(x0, y0), glm::vec2(x1, y0), glm::vec2(x0, y1), glm::vec2(x1, y1)})
            out.Add(pivot + turn * (c - pivot));
        return out;
    }
};

bool Clips(const GameObject& g) {
    const auto* scroll = g.GetComponent<ScrollRect>();
    return scroll && scroll->isActiveAndEnabled();
}

Extent ExtentOf(const GameObject& g, const Frame& parent);

// What the object and its children cover in its own (unturned) space.
Extent ContentOf(const GameObject& g, const Frame& frame, bool ownRect) {
    Extent all = ownRect ? Extent::Of(frame.rect) : Extent{};
    Extent children;
    for (auto& child : g.children()) children.Add(ExtentOf(*child, frame));
    // Only the children are cut, matching DrawContent, where the object's own elements are painted
    // before the clip narrows.
    if (Clips(g)) children.Cut(Extent::Of(frame.rect));
    all.Add(children);
    return all;
}

// What the object and its children cover in the space of the rectangle it hangs from.
Extent ExtentOf(const GameObject& g, const Frame& parent) {
    // The object's own flag is enough here, since the walk comes down from an object already known
    // to be active. The empty area returned for a hidden one is ignored by Add.
    if (!g.activeSelf()) return {};
    const auto* rt = g.GetComponent<RectTransform>();
    const Frame frame = rt ? Place(*rt, parent) : parent;
    const Extent content = ContentOf(g, frame, rt != nullptr);
    if (rt)
        if (const auto turn = TurnOf(g)) return content.Turned(*turn, frame.pivot);
    return content;
}

void DrawObject(Painter& p, const GameObject& g, const Frame& parent);

void DrawContent(Painter& p, const GameObject& g, const Frame& frame, bool ownRect) {
    if (ownRect) DrawElements(p, g, frame.rect);
    // The clip is put back after the children, so one scroll area does not cut the siblings drawn
    // after it. Nested areas intersect, so an inner one cannot show more than the outer.
    const ScreenRect saved = p.clip();
    if (Clips(g)) p.IntersectClip(frame.rect);
    for (auto& child : g.children()) DrawObject(p, *child, frame);
    p.SetClip(saved);
}

// Layers of turned objects, one for each depth of turned objects inside turned objects.
struct Layers {
    // Held by pointer so that a Layer stays put when the vector grows: a nested turned object may
    // add a layer while the outer one is still being drawn into through a reference.
    std::vector<std::unique_ptr<Layer>> free;
    size_t depth = 0;
};
Layers& LayerPool() {
    static thread_local Layers pool;
    return pool;
}

// A turned object is drawn upright into a layer, which is then laid over the picture
// turned about the object's pivot.
void DrawTurned(Painter& p, const GameObject& g, const Frame& frame, const glm::mat2& turn) {
    // Written as a negated "greater than" so that a NaN stops here too. It also guards the inverse
    // below, which would divide by a determinant near zero.
    if (!(std::abs(glm::determinant(turn)) > 1e-4f)) return;  // seen edge on
    // Only what can land inside the clip is drawn: the clip brought back through the turn.
    const ScreenRect clip = p.clip();
    Extent area = ContentOf(g, frame, true);
    area.Cut(Extent::Of(clip).Turned(glm::inverse(turn), frame.pivot));
    if (area.empty) return;
    // Starting on whole numbers keeps the layer's pixels in step with the object's own pixel grid.
    const float x0 = std::floor(area.x0), y0 = std::floor(area.y0);
    // A tilt nearly edge on could ask for a huge layer: it is kept to a few screens a side.
    const float most = 4.f * static_cast<float>(p.width() + p.height());
    // On a 1080 x 1920 target the limit is 4 x 3000 = 12000 pixels a side; anything beyond it is
    // lost at the right or top.
    const int w = static_cast<int>(std::min(std::ceil(area.x1) - x0, most));
    const int h = static_cast<int>(std::min(std::ceil(area.y1) - y0, most));
    if (w <= 0 || h <= 0) return;
    Layers& pool = LayerPool();
    if (pool.free.size() <= pool.depth) pool.free.push_back(std::make_unique<Layer>());
    Layer& layer = *pool.free[pool.depth];
    layer.Reset(w, h);
    // The depth goes up before the content is drawn, so a turned object inside this one takes the
    // next layer rather than wiping this one.
    ++pool.depth;
    {
        Painter inner(layer);
        const glm::vec2 shift(x0, y0);
        // Rectangle and pivot move by the same shift, because a child may hang from either.
        // DrawContent is called rather than DrawObject, which would find the rotation again and
        // never end.
        const Frame upright{{frame.rect.x - x0, frame.rect.y - y0, frame.rect.width, frame.rect.height}, frame.pivot - shift};
        DrawContent(inner, g, upright, true);
    }
    --pool.depth;
    // Layer point l is the object's point l + shift, which lands on pivot + turn (l + shift - pivot).
    const glm::vec2 offset = frame.pivot + turn * (glm::vec2(x0, y0) - frame.pivot);
    glm::mat3 toHere(turn);
    toHere[2] = glm::vec3(offset, 1);
    p.Compose(layer, toHere);
}

void DrawObject(Painter& p, const GameObject& g, const Frame& parent) {
    if (!g.activeInHierarchy()) return;
    const auto* rt = g.GetComponent<RectTransform>();
    const Frame frame = rt ? Place(*rt, parent) : parent;
    if (rt)
        if (const auto turn = TurnOf(g)) return DrawTurned(p, g, frame, *turn);
    // Without a rectangle the parent's frame passes through unchanged, and any rotation on such an
    // object is ignored.
    DrawContent(p, g, frame, rt != nullptr);
}

// The popup on screen now: messages show one after another, each for its own seconds.
const TimelineEvent* ShownPopup() {
    const double now = Time::time();
    // When the previous message leaves the screen; the huge negative start lets the first show at
    // its own time. Messages at 10 for 3 seconds and at 11 for 2 show from 10 to 13 and from 13 to
    // 15. One of zero or negative length never shows and delays nothing.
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
    // Sizes are set for a 360 x 640 screen and scaled by the tighter side. At 1080 x 1920 the unit
    // is 3, so the text is 45 high and the box 960 wide, starting at 60.
    const float unit = std::min(w / 360.f, h / 640.f);
    const int size = std::max(1, static_cast<int>(std::lround(15 * unit)));
    const float boxWidth = w - 40 * unit, pad = 14 * unit;
    // Laid out at the same width and size as the DrawText call below, so the box height fits the
    // lines really drawn. An empty message still gets one line's height.
    const auto lines = LayOutText(message, size, boxWidth - 2 * pad, true);
    const float textHeight = LineHeight(size) * static_cast<float>(std::max<size_t>(1, lines.size()));
    const ScreenRect box{20 * unit, h * 0.14f, boxWidth, textHeight + 2 * pad};
    p.Fill(box, {0.1f, 0.11f, 0.13f, 0.88f}, 12 * unit);
    DrawText(p, {box.x + pad, box.y + pad, box.width - 2 * pad, textHeight}, message,
             {size, TextAnchor::MiddleCenter, true, {1, 1, 1, 1}});
}

// The variable exists for its initialiser, which registers the overlay before any frame is drawn.
const bool kDrawn = AddScreenOverlay([](Texture& screen) { DrawInterface(screen); });

}  // namespace

// Frames are worked out from the root down, since each needs its parent's. The flag is reset at
// every step, so after the loop it speaks for the object itself and not for an ancestor.
std::optional<ScreenRect> ScreenRectOf(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* g = &object; g; g = g->parent()) chain.push_back(g);
    Frame frame = ScreenFrame();
    bool own = false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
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
    // Only roots are looked at: a Canvas deeper in a tree is drawn as part of its root, and its
    // sortingOrder has no effect.
    for (GameObject* root : Engine::Instance().Roots())
        if (root->activeInHierarchy())
            if (const Canvas* c = root->GetComponent<Canvas>(); c && c->enabled())
                canvases.emplace_back(c->sortingOrder, root);
    std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
    Painter painter(screen);
    for (auto& [order, root] : canvases) DrawObject(painter, *root, ScreenFrame());
    if (const TimelineEvent* popup = ShownPopup()) DrawPopup(painter, popup->text);
}

RETABLO_CLASS(Canvas, Behaviour) { c.Field("sortingOrder", &Canvas::sortingOrder); }

}  // namespace retablo
