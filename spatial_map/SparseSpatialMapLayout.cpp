/*
 * Gives the finished canvas its look: finds each control by its path, sets its rectangle, then its
 * caption, colours and text style. It has to run after the scene has made its objects, since it
 * looks them up and passes over those it does not find. Place returns what it found or null, and
 * Caption and Words accept null, so the calls can be nested without checks. Lengths written
 * straight into a rectangle or font are multiplied by U() here, while Box and Stretch are given
 * the plain numbers.
 */
#include "spatial_map/SparseSpatialMapLayout.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UI.h"

#include <string>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

constexpr Color kAccent{0.2f, 0.5f, 0.9f, 1};
constexpr Color kCard{0.98f, 0.98f, 0.99f, 0.97f};
constexpr Color kInk{0.13f, 0.13f, 0.15f, 1};
// The dock's open button stands on the left edge, this wide.
constexpr float kOpenDockWidth = 40;

float U() { return LayoutUnit(); }

GameObject* Place(GameObject* view, std::string_view path, glm::vec2 anchor, glm::vec2 pivot, glm::vec2 position,
                  glm::vec2 size) {
    GameObject* g = view ? Below(*view, path) : nullptr;
    if (g) Box(*g, anchor, pivot, position, size);
    return g;
}

// A button takes the caption ahead of a toggle on the same object, and an object with neither
// keeps its words; the accent colours only the object's own image.
void Caption(GameObject* g, std::string caption, bool accent = false) {
    if (!g) return;
    if (auto* b = g->GetComponent<Button>()) b->caption = std::move(caption);
    else if (auto* t = g->GetComponent<Toggle>()) t->caption = std::move(caption);
    if (accent)
        if (auto* image = g->GetComponent<Image>()) image->color = kAccent;
}

// A text filling its object's rectangle.
void Words(GameObject* g, float size, TextAnchor anchor = TextAnchor::UpperLeft, Color colour = kInk) {
    if (!g) return;
    // A rectangle that already exists is left alone, so margins set by an earlier Stretch survive.
    if (!g->GetComponent<RectTransform>()) Stretch(*g, {0, 0}, {1, 1});
    if (auto* t = g->GetComponent<Text>()) {
        // The size is cut to a whole number: 9 at a unit of 1.5 is 13.5, stored as 13.
        t->fontSize = static_cast<int>(size * U());
        t->alignment = anchor;
        t->color = colour;
    }
}

// A card in the middle of the screen.
void Card(GameObject* g, glm::vec2 size) {
    if (!g) return;
    Box(*g, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
    if (auto* image = g->GetComponent<Image>()) image->color = kCard;
    else g->AddComponent<Image>().color = kCard;
}

void TipsPanel(GameObject* view) {
    GameObject* tips = view ? Below(*view, "TipsPanel") : nullptr;
    if (!tips) return;
    Card(tips, {300, 120});
    GameObject* text = Below(*tips, "Text");
    if (text) Stretch(*text, {0, 0}, {1, 1}, {14, 12}, {-14, -12});
    Words(text, 14, TextAnchor::MiddleCenter);
}

}  // namespace

void LayOut(GameObject& canvas, GameObject& templates) {
    MakeCanvas(canvas);
    if (GameObject* status = Below(canvas, "Status")) {
        // The band hangs from the top edge, from 8 to 124 down. The controls under it start at
        // 132, which keeps a gap of 8, so the two numbers must change together.
        Stretch(*status, {0, 1}, {1, 1}, {8, -124}, {-8, -8});
        // Small enough for all ten lines of the read-out to fit the band, which shows only
        // while there is a read-out (a session runs).
        Words(status, 9, TextAnchor::UpperLeft, {1, 1, 1, 1});
        if (auto* text = status->GetComponent<Text>()) text->backdrop = {0, 0, 0, 0.45f};
    }

    GameObject* main = Below(canvas, "MainView");
    if (main) {
        Stretch(*main, {0, 0}, {1, 1});
        if (GameObject* grid = Below(*main, "MapGrid")) {
            // It starts below the status, and leaves the left edge to the dock's open button,
            // which a long list would otherwise cover (its cells follow its width).
            if (auto* r = grid->GetComponent<RectTransform>()) {
                r->anchoredPosition.y = -132 * U();
                // The bottom is read back after the move above, so only the left edge changes, to
                // 40 + 4 = 44 units.
                r->SetOffsetMin({(kOpenDockWidth + 4) * U(), r->offsetMin().y});
            }
        }
        const char* names[] = {"Create", "Edit", "Preview", "ClearAll"};
        const char* captions[] = {"New map", "Edit", "Preview", "Clear all"};
        for (int i = 0; i < 4; ++i) {
            // Each step of 87 is a button's 82 and a gap of 5, so the four start at 8, 95, 182 and
            // 269; names and captions pair up by index.
            GameObject* b = Place(main, names[i], {0, 0}, {0, 0}, {8 + 87.f * static_cast<float>(i), 10}, {82, 44});
            Caption(b, captions[i], i == 0);
        }
        if (GameObject* popup = Below(*main, "ClearPopup")) {
            Card(popup, {300, 150});
            // The question takes the card from 60 up (0.4 of 150), clear of the buttons, which end
            // at 12 + 40 = 52.
            if (GameObject* q = Below(*popup, "Question")) Stretch(*q, {0, 0.4f}, {1, 1}, {14, 0}, {-14, -12});
            Words(Below(*popup, "Question"), 14, TextAnchor::MiddleCenter);
            Caption(Place(popup, "ClearConfirm", {0, 0}, {0, 0}, {14, 12}, {130, 40}), "Delete", true);
            Caption(Place(popup, "ClearCancel", {1, 0}, {1, 0}, {-14, 12}, {130, 40}), "Cancel");
        }
    }
    // A map's cell in the list: its name, and the button that deletes it.
    if (GameObject* cell = Below(templates, "MapCell")) {
        if (auto* image = cell->GetComponent<Image>()) image->color = kCard;
        // The right margin of 60 holds the delete button's 44 and its 8 from the edge, and leaves
        // 8 between it and the name.
        if (GameObject* label = Below(*cell, "Label")) Stretch(*label, {0, 0}, {1, 1}, {14, 8}, {-60, -8});
        Words(Below(*cell, "Label"), 14, TextAnchor::MiddleLeft);
        Caption(Place(cell, "DeleteMap", {1, 0.5f}, {1, 0.5f}, {-8, 0}, {44, 32}), "Delete");
    }

    GameObject* create = Below(canvas, "CreateView");
    if (create) {
        Stretch(*create, {0, 0}, {1, 1});
        Caption(Place(create, "BackToList", {0, 1}, {0, 1}, {8, -132}, {72, 34}), "Maps");
        Caption(Place(create, "SaveMap", {0.5f, 0}, {0.5f, 0}, {0, 14}, {160, 48}), "Save map", true);
        Caption(Place(create, "Tips", {1, 0}, {1, 0}, {-10, 14}, {64, 48}), "Tips");
        TipsPanel(create);
        if (GameObject* popup = Below(*create, "UploadPopup")) {
            Card(popup, {320, 440});
            // Measured down from the card's top, the rows run: name 16 to 56, switch 66 to 96,
            // picture 104 to 226, info 240 to 280, snapshot 286 to 322. OK, cancel and the status
            // are placed from the bottom instead: the buttons' top edge, 52 + 42 = 94 up, lies 346
            // down in a card of 440, so a card more than 24 shorter would make them overlap the
            // snapshot row.
            Place(popup, "MapName", {0.5f, 1}, {0.5f, 1}, {0, -16}, {288, 40});
            Caption(Place(popup, "PreviewToggle", {0, 1}, {0, 1}, {16, -66}, {200, 30}), "With a picture");
            Place(popup, "PreviewImage", {0.5f, 1}, {0.5f, 1}, {0, -104}, {216, 122});
            // Eight larger each way and starting 4 higher, the border reaches 4 beyond the picture
            // on every side; a sprite it already has is kept.
            if (GameObject* border = Place(popup, "PreviewImageBorder", {0.5f, 1}, {0.5f, 1}, {0, -100}, {224, 130}))
                if (auto* image = border->GetComponent<Image>(); image && !image->sprite)
                    image->sprite = Ref<Sprite>(Resources::Make<Sprite>("Frame"));
            for (const char* info : {"InfoWithPreview", "InfoWithoutPreview"}) {
                GameObject* g = Place(popup, info, {0.5f, 1}, {0.5f, 1}, {0, -240}, {288, 40});
                if (g) Words(Below(*g, "Text"), 12, TextAnchor::MiddleCenter);
            }
            Caption(Place(popup, "Snapshot", {0.5f, 1}, {0.5f, 1}, {0, -286}, {160, 36}), "Take the picture");
            GameObject* ok = Place(popup, "UploadOK", {0, 0}, {0, 0}, {16, 52}, {136, 42});
            if (ok) {
                // This button's words are a child text, so it is coloured and styled here instead
                // of through Caption.
                if (auto* image = ok->GetComponent<Image>()) image->color = kAccent;
                Words(Below(*ok, "Text"), 16, TextAnchor::MiddleCenter, {1, 1, 1, 1});
            }
            Caption(Place(popup, "UploadCancel", {1, 0}, {1, 0}, {-16, 52}, {136, 42}), "Cancel");
            if (GameObject* status = Place(popup, "SaveStatus", {0.5f, 0}, {0.5f, 0}, {0, 10}, {288, 34}))
                Words(status, 12, TextAnchor::MiddleCenter);
        }
    }

    GameObject* edit = Below(canvas, "EditView");
    if (edit) {
        Stretch(*edit, {0, 0}, {1, 1});
        Caption(Place(edit, "BackToList", {0, 1}, {0, 1}, {8, -132}, {72, 34}), "Maps");
        Caption(Place(edit, "PointCloud", {0, 1}, {0, 1}, {86, -132}, {96, 34}), "Points");
        Caption(Place(edit, "FreeMove", {0, 1}, {0, 1}, {186, -132}, {96, 34}), "Free");
        // The second row starts 38 below the first: a height of 34 and a gap of 4, the same step
        // as in the right-hand column.
        Caption(Place(edit, "VideoPlayable", {0, 1}, {0, 1}, {86, -170}, {96, 34}), "Video");
        Caption(Place(edit, "SaveProps", {1, 1}, {1, 1}, {-8, -132}, {70, 34}), "Save", true);
        Caption(Place(edit, "Delete", {1, 1}, {1, 1}, {-8, -170}, {70, 34}), "Delete");
        Caption(Place(edit, "Tips", {1, 1}, {1, 1}, {-8, -208}, {70, 34}), "Tips");
        TipsPanel(edit);
        if (GameObject* scroll = Below(*edit, "PropScroll")) {
            if (auto* r = scroll->GetComponent<RectTransform>()) r->sizeDelta.y = 84 * U();
            // Both are added without a look for existing ones, so LayOut is to run once per
            // canvas.
            scroll->AddComponent<Image>().color = {1, 1, 1, 0.85f};
            scroll->AddComponent<ScrollRect>();
        }
        if (GameObject* icon = Below(*edit, "Dragger/DragIcon"))
            if (auto* r = icon->GetComponent<RectTransform>()) r->sizeDelta = glm::vec2(64 * U());
    }
    if (GameObject* cell = Below(templates, "PropCell"))
        if (GameObject* icon = Below(*cell, "Icon")) Stretch(*icon, {0, 0}, {1, 1}, {6, 6}, {-6, -6});

    GameObject* preview = Below(canvas, "PreviewView");
    if (preview) {
        Stretch(*preview, {0, 0}, {1, 1});
        Caption(Place(preview, "BackToList", {0, 1}, {0, 1}, {8, -132}, {72, 34}), "Maps");
        Caption(Place(preview, "PointCloud", {0, 1}, {0, 1}, {86, -132}, {96, 34}), "Points");
    }
    // The dock stands below the status band, which would be unreadable through it.
    if (GameObject* dock = Below(canvas, "MapDock")) {
        if (auto* image = dock->GetComponent<Image>()) image->color = {0.97f, 0.97f, 0.98f, 0.8f};
        // Only the top edge moves; the right one is read and written back as it was.
        if (auto* r = dock->GetComponent<RectTransform>()) r->SetOffsetMax({r->offsetMax().x, -132 * U()});
    }
    // Low on the left edge, above the views' bottom rows: at mid-height the map list's
    // cells, drawn after it, hid it.
    Caption(Place(&canvas, "OpenDock", {0, 0}, {0, 0}, {0, 96}, {kOpenDockWidth, 64}), "Maps");
}

}  // namespace SpatialMap_SparseSpatialMap
