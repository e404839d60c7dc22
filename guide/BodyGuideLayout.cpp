#include "guide/BodyGuideLayout.h"

#include "guide/BodyGuideContent.h"
#include "guide/Interfaz_Behaviour.h"
#include "platform/engine/Screen.h"
#include "platform/ui/Layout.h"
#include "platform/ui/UI.h"

#include <map>
#include <string>

namespace BodyGuide {

using namespace retablo;

namespace {

// Alpha is the fourth value; the bar and the panel stay slightly see-through, while the chips are
// opaque.
constexpr Color kBar{1, 1, 1, 0.92f};
constexpr Color kChip{0.2f, 0.5f, 0.9f, 1};
constexpr Color kPanel{0.98f, 0.98f, 0.99f, 0.96f};

// The picture of the menu toggles' arrows (Sprites/Arrow.png).
constexpr std::string_view kArrowSprite = "Arrow";

// What each page set says of its system.
const std::map<std::string_view, std::string_view> kPageTexts{
    {"Paginado_Respiratorio", "Sistema respiratorio\n\nLa tráquea lleva el aire a los pulmones, donde la sangre toma el oxígeno y deja el dióxido de carbono."},
    {"Paginado_Circulatorio", "Sistema circulatorio\n\nEl corazón impulsa la sangre por arterias y venas hasta cada célula del cuerpo."},
    {"Paginado_Oseo", "Sistema óseo\n\nEl cráneo, la columna y los demás huesos sostienen el cuerpo y protegen sus órganos."},
    {"Paginado_Digestivo", "Sistema digestivo\n\nEl estómago y los intestinos descomponen los alimentos y absorben sus nutrientes."},
    {"Paginado_Muscular", "Sistema muscular\n\nBíceps, cuádriceps y demás músculos mueven el cuerpo al contraerse."},
    {"Paginado_Nervioso", "Sistema nervioso\n\nEl cerebro y los nervios reciben lo que sentimos y gobiernan lo que hacemos."},
};

// The icon each icon button starts with (the menu's numbered sprites).
const std::map<std::string_view, int> kIcons{
    {"Plus", 2},               {"Bienvenida", 8},   {"Instrucciones", 9},   {"Video", 7},
    {"VerVideo", 16},          {"Reiniciar", 10},   {"Web", 11},            {"FlechaIzquierda", 19},
    {"FlechaDerecha", 20},     {"MinimizarVideo", 13}, {"ReiniciarVideo", 15}, {"MaximizarVideo", 14},
};

// Gives a button its starting icon by its object name, so Plus gets sprite 2. A null object is
// accepted, which lets callers pass a lookup's result straight in.
void Icon(GameObject* g) {
    if (!g) return;
    auto* image = g->GetComponent<Image>();
    auto it = kIcons.find(g->name());
    // An icon that is already set is kept, so a sprite chosen while building is not replaced.
    // Objects without an Image or a table entry are left as they are.
    if (!image || it == kIcons.end() || image->sprite) return;
    image->sprite = Ref<Sprite>(Resources::Load<Sprite>(std::string(kMenuSpritePath) + std::to_string(it->second)));
}

// A menu's toggle shows its arrow, which turns as the menu opens and closes, on a plain
// button.
void ArrowOn(GameObject* toggle) {
    GameObject* arrow = toggle && toggle->transform().childCount() > 0 ? &toggle->transform().GetChild(0).gameObject() : nullptr;
    if (!arrow || arrow->GetComponent<Image>()) return;
    Stretch(*arrow, {0, 0}, {1, 1});
    Image& image = arrow->AddComponent<Image>();
    image.color = {1, 1, 1, 1};
    image.sprite = Ref<Sprite>(Resources::Make<Sprite>(std::string(kArrowSprite)));
}

// Colours and captions whichever of the two components the object has; a missing one is passed
// over.
void Chip(GameObject& g, std::string caption) {
    if (auto* image = g.GetComponent<Image>()) image->color = kChip;
    if (auto* b = g.GetComponent<Button>()) b->caption = std::move(caption);
}

// "Sistema_Oseo" reads "Oseo"; a part reads as it is named, "Body_2" as the body.
std::string Readable(const std::string& name) {
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The prefix has 8 characters, which is where the readable part begins.
    if (name.rfind("Sistema_", 0) == 0) return name.substr(8);
    if (name == "Body_2") return "Cuerpo";
    return name;
}

}  // namespace

void LayOut(GameObject& canvas) {
    MakeCanvas(canvas);
    const float u = LayoutUnit();
    GameObject* main = Below(canvas, "InterfazKX");
    if (main) {
        Stretch(*main, {0, 0}, {1, 1});
        // The bottom menu: a bar with its toggle and the plus button, the plus sub-menu in
        // the bar beside them. Closed, it slides right leaving its toggle at the edge.
        if (GameObject* menu = Below(*main, "MenuInferior")) {
            RectTransform& bar = Stretch(*menu, {0, 0}, {1, 0}, {0, 0}, {0, 56});
            menu->AddComponent<Image>().color = kBar;
            Box(*Below(*menu, "ButtonMenuInferior"), {0, 0.5f}, {0, 0.5f}, {8, 0}, {40, 40});
            Box(*Below(*menu, "Plus"), {0, 0.5f}, {0, 0.5f}, {54, 0}, {40, 40});
            ArrowOn(Below(*menu, "ButtonMenuInferior"));
            Icon(Below(*menu, "Plus"));
            if (GameObject* plus = Below(*menu, "MenuPlus")) {
                RectTransform& row = Stretch(*plus, {0, 0}, {1, 1}, {100, 0}, {0, 0});
                float x = 0;
                for (auto& child : plus->children()) {
                    Box(*child, {0, 0.5f}, {0, 0.5f}, {x, 0}, {36, 36});
                    Icon(child.get());
                    x += 42;
                }
                auto* animator = menu->GetComponent<Animator>();
                const glm::vec2 shown = row.anchoredPosition, hidden = shown + glm::vec2(0, -80 * u);
                row.anchoredPosition = hidden;
                if (animator) {
                    animator->poses.push_back({"ButtonPlus", Ref<RectTransform>(row), shown});
                    animator->poses.push_back({"CloseButtonPlus", Ref<RectTransform>(row), hidden});
                    animator->poses.push_back({"Abrir_MenuInferior", Ref<RectTransform>(bar), bar.anchoredPosition});
                    animator->poses.push_back({"Cerrar_MenuInferior", Ref<RectTransform>(bar),
                                               bar.anchoredPosition + glm::vec2(static_cast<float>(Screen::width()) - 56 * u, 0)});
                }
            }
        }
        // The information panel slides in from the left; closed, only its tab shows.
        if (GameObject* menu = Below(*main, "MenuPaginado")) {
            RectTransform& panel = Box(*menu, {0, 0}, {0, 0}, {0, 72}, {230, 400});
            menu->AddComponent<Image>().color = kPanel;
            if (GameObject* tab = Below(*menu, "ButtonMenuPaginado")) {
                Box(*tab, {1, 1}, {0, 1}, {0, -8}, {36, 36});
                ArrowOn(tab);
            }
            if (GameObject* scroll = Below(*menu, "ScrollPaginado")) {
                Stretch(*scroll, {0, 0}, {1, 1}, {14, 14}, {-14, -14});
                for (auto& pages : scroll->children()) {
                    Stretch(*pages, {0, 0}, {1, 1});
                    auto it = kPageTexts.find(pages->name());
                    if (it == kPageTexts.end() || pages->GetComponent<Text>()) continue;
                    Text& text = pages->AddComponent<Text>();
                    text.text = std::string(it->second);
                    text.fontSize = static_cast<int>(15 * u);
                    text.color = {0.13f, 0.13f, 0.15f, 1};
                }
            }
            const glm::vec2 open = panel.anchoredPosition, closed = open - glm::vec2(230 * u, 0);
            panel.anchoredPosition = closed;
            if (auto* animator = menu->GetComponent<Animator>()) {
                animator->poses.push_back({"Abrir_Paginado", Ref<RectTransform>(panel), open});
                animator->poses.push_back({"Cerrar_Paginado", Ref<RectTransform>(panel), closed});
            }
        }
        // The rotation arrows just above the bottom bar, where the part buttons down the
        // right side cannot cover the right one.
        if (GameObject* arrows = Below(*main, "FlechasRotacion")) {
            Stretch(*arrows, {0, 0}, {1, 1});
            Box(*Below(*arrows, "FlechaIzquierda"), {0, 0}, {0, 0}, {8, 64}, {44, 44});
            Box(*Below(*arrows, "FlechaDerecha"), {1, 0}, {1, 0}, {-8, 64}, {44, 44});
            Icon(Below(*arrows, "FlechaIzquierda"));
            Icon(Below(*arrows, "FlechaDerecha"));
        }
        // The systems in two rows under the top edge, the parts down the right side.
        if (GameObject* systems = Below(*main, "MenuSistemas")) {
            Stretch(*systems, {0, 1}, {1, 1}, {80, -76}, {-8, -8});
            int i = 0;
            for (auto& child : systems->children()) {
                Stretch(*child, {(i % 3) / 3.f, i < 3 ? 0.5f : 0.f}, {(i % 3 + 1) / 3.f, i < 3 ? 1.f : 0.5f}, {2, 2}, {-2, -2});
                Chip(*child, Readable(child->name()));
                ++i;
            }
        }
        if (GameObject* parts = Below(*main, "MenuPartes")) {
            Stretch(*parts, {1, 0}, {1, 1}, {-84, 72}, {-6, -84});
            float y = 0;
            for (auto& child : parts->children()) {
                Box(*child, {0.5f, 1}, {0.5f, 1}, {0, -y}, {78, 24});
                Chip(*child, Readable(child->name()));
                y += 28;
            }
        }
        if (GameObject* reset = Below(*main, "Reiniciar")) {
            Box(*reset, {0, 1}, {0, 1}, {8, -46}, {30, 30});
            Icon(reset);
        }
        if (GameObject* web = Below(*main, "Web")) {
            Box(*web, {0, 1}, {0, 1}, {42, -46}, {30, 30});
            Icon(web);
        }
    }
    // The video's interface: the position bar and volume along the bottom, the area that
    // takes taps, and its controls in the upper right.
    if (GameObject* video = Below(canvas, "InterfazVideo")) {
        Stretch(*video, {0, 0}, {1, 1});
        if (GameObject* bar = Below(*video, "BarraVideo")) Stretch(*bar, {0, 0}, {1, 0}, {16, 20}, {-16, 30});
        if (GameObject* volume = Below(*video, "Volumen")) Box(*volume, {1, 0}, {1, 0}, {-16, 40}, {120, 20});
        if (GameObject* area = Below(*video, "AreaVideo")) {
            Stretch(*area, {0, 0}, {1, 1}, {0, 72}, {0, 0});
            if (GameObject* controls = Below(*area, "ControlesVideo")) {
                Stretch(*controls, {0, 0}, {1, 1});
                Box(*Below(*controls, "MinimizarVideo"), {1, 1}, {1, 1}, {-8, -48}, {36, 36});
                Box(*Below(*controls, "ReiniciarVideo"), {1, 1}, {1, 1}, {-50, -48}, {36, 36});
                Icon(Below(*controls, "MinimizarVideo"));
                Icon(Below(*controls, "ReiniciarVideo"));
            }
        }
    }
    // The video screen stands where its transform puts it (the screen's centre, then where
    // it is dragged), 16:9 across the screen's width.
    if (GameObject* screen = Below(canvas, "PanelVideo/PantallaVideo")) {
        const float w = static_cast<float>(Screen::width());
        RectTransform& r = Box(*screen, {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        r.sizeDelta = {w, w * 9 / 16};
        if (GameObject* maximise = Below(*screen, "MaximizarVideo")) {
            Box(*maximise, {1, 0}, {1, 0}, {-6, 6}, {30, 30});
            Icon(maximise);
        }
    }
}

}  // namespace BodyGuide
