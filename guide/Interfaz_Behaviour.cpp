/*
 * Drives the menus, the information panel and the switch between the AR and 3D views. Target
 * events pick page sets by body-system key and show or hide them, while the button handlers read a
 * flag, play the matching animation or swap a sprite, and flip the flag. The flags are the only
 * record of what is open, so code that closes a panel by itself must set its flag too.
 * FrezzeCamera puts back the camera position and zoom that Awake saved, so Awake has to run first.
 */
#include "guide/Interfaz_Behaviour.h"

#include "guide/BodySystemKey.h"
#include "guide/GuideNames.h"
#include "platform/ar/AR.h"
#include "platform/engine/Registry.h"

#include <charconv>
#include <optional>

namespace BodyGuide {

using namespace retablo;

namespace {
// Animator state names, passed as plain text; they must match the states in the menus' animators.
constexpr const char* kOpenBottomMenu = "Abrir_MenuInferior";
constexpr const char* kCloseBottomMenu = "Cerrar_MenuInferior";
constexpr const char* kOpenPlus = "ButtonPlus";
constexpr const char* kOpenPanel = "Abrir_Paginado";
constexpr const char* kClosePanel = "Cerrar_Paginado";

// Does nothing when the menu is unset or has no Animator; the callers still flip their flags.
void Play(const Ref<GameObject>& menu, const char* state) {
    if (Animator* a = menu ? menu->GetComponent<Animator>() : nullptr) a->Play(state);
}

// Turns the arrow icon about its own z axis, keeping its other angles.
void PointArrow(const Ref<GameObject>& arrow, float z) {
    if (!arrow) return;
    glm::vec3 e = arrow->transform().localEulerAngles();
    arrow->transform().SetLocalEulerAngles({e.x, e.y, z});
}

// Null when the camera is unset or has no PinchZoom, so callers leave the zoom alone.
PinchZoom* ZoomOf(const Ref<GameObject>& camera) { return camera ? camera->GetComponent<PinchZoom>() : nullptr; }

// The number after the first "-" of a sprite name ("UI-3" is 3), when that piece is one.
std::optional<long long> SpriteNumber(std::string_view name) {
    size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view piece = name.substr(dash + 1);
    // Cuts at the next dash: "UI-3-b" leaves "3". Without a second dash find gives npos, and the
    // whole piece stays.
    piece = piece.substr(0, piece.find('-'));
    int n = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    // The piece must be a number to its last character. "UI-" fails as empty, "UI-3b" because
    // parsing stops at the b, and a number too large for int through ec.
    if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return n;
}
}  // namespace

void Interfaz_Behaviour::Awake() {
    // Without a camera, or without its zoom, the registered field keeps the value it already had.
    if (_Camera3D) _positionCamera = _Camera3D->transform().position();
    if (PinchZoom* zoom = ZoomOf(_Camera3D)) _scaleCamera = zoom->zoom;
}

std::vector<GameObject*> Interfaz_Behaviour::PagesOf(GameObject* target) const {
    std::vector<GameObject*> out;
    // A target without a child carries no system, so no page set is its own.
    if (!target || target->transform().childCount() == 0) return out;
    // Only the first child's name counts: "Sistema_Oseo" picks the set named "Paginado_Oseo".
    const std::string& system = target->transform().GetChild(0).gameObject().name();
    for (auto& pages : contentPaginado)
        if (pages && SameBodySystem(pages->name(), system)) out.push_back(pages.get());
    return out;
}

void Interfaz_Behaviour::GetTargetActive(GameObject* g) {
    for (GameObject* pages : PagesOf(g)) {
        // Should several sets match, they are all activated and the scroll view keeps the last
        // one. The panel itself is not opened here.
        if (_scrollRect) _scrollRect->content = Ref<RectTransform>(pages->GetComponent<RectTransform>());
        pages->SetActive(true);
    }
}

void Interfaz_Behaviour::GetTargetLose(GameObject* g) {
    for (GameObject* pages : PagesOf(g)) {
        // This runs only for a target that has pages of its own; losing another target leaves the
        // panel as it is.
        Play(_menuPaginado, kClosePanel);
        PointArrow(_arrowMenuPaginado, 90);
        // True means closed, so the next MenuPaginado opens the panel instead of closing it again.
        stateBP = true;
        pages->SetActive(false);
    }
    if (_arrowsRotacion) _arrowsRotacion->SetActive(false);
}

void Interfaz_Behaviour::MenuInferior() {
    // True means open here: from the default, the first call closes the menu and points the arrow
    // to -90.
    if (stateBM) {
        Play(_menuInferior, kCloseBottomMenu);
        PointArrow(_arrowMenuInferior, -90);
    } else {
        Play(_menuInferior, kOpenBottomMenu);
        PointArrow(_arrowMenuInferior, 90);
    }
    stateBM = !stateBM;
}

void Interfaz_Behaviour::MenuPaginado() {
    // The flag has the opposite sense to stateBM: true means closed, so from the default the first
    // call opens the panel.
    if (stateBP) {
        Play(_menuPaginado, kOpenPanel);
        PointArrow(_arrowMenuPaginado, -90);
    } else {
        Play(_menuPaginado, kClosePanel);
        PointArrow(_arrowMenuPaginado, 90);
    }
    stateBP = !stateBP;
}

void Interfaz_Behaviour::Plus() {
    // Plays on the bottom menu's own animator, the one MenuInferior uses. From the default false,
    // the first call opens the sub-menu and the second closes it.
    Play(_menuInferior, statePlus ? kClosePlusState : kOpenPlus);
    statePlus = !statePlus;
}

void Interfaz_Behaviour::FrezzeCamera() {
    if (_arrowsRotacion) _arrowsRotacion->SetActive(!_arrowsRotacion->activeSelf());
    // Zoom, position and model angles are reset before the cameras swap, so either view begins
    // from the saved state.
    if (PinchZoom* zoom = ZoomOf(_Camera3D)) zoom->zoom = _scaleCamera;
    if (_Camera3D) _Camera3D->transform().SetPosition(_positionCamera);
    for (auto& model : _sistemas)
        if (model) model->transform().SetLocalEulerAngles(kRestEuler);
    // The AR camera is tested first, so one call makes one swap at most. If neither camera is
    // active, neither is changed.
    if (_CameraAR && _CameraAR->activeSelf()) {
        _CameraAR->SetActive(false);
        if (_Camera3D) _Camera3D->SetActive(true);
    } else if (_Camera3D && _Camera3D->activeSelf()) {
        if (_CameraAR) _CameraAR->SetActive(true);
        _Camera3D->SetActive(false);
    }
    if (_SessionAR) _SessionAR->SetActive(!_SessionAR->activeSelf());
}

void Interfaz_Behaviour::StateRealityPlaneAR() {
    CameraImageRenderer* r = _planeAR ? _planeAR->GetComponent<CameraImageRenderer>() : nullptr;
    if (!r) return;
    // Enabled on an inactive object counts as not showing, so the renderer is then left enabled;
    // it is disabled only when it is really on screen.
    r->SetEnabled(!(r->enabled() && r->gameObject().activeInHierarchy()));
}

void Interfaz_Behaviour::ButtonsMenu(Button* b) {
    if (!b) return;
    Image* image = b->targetGraphic ? b->targetGraphic.get() : b->image();
    if (!image) return;
    // An image without a sprite gives an empty name, hence no number, and the button is left
    // alone.
    std::optional<long long> m = SpriteNumber(image->sprite ? std::string_view(image->sprite->name()) : "");
    if (!m) return;
    bool& flag = b->gameObject().name() == kMundo3DButton ? stateSprite_3D : stateSprite_Eye;
    // With the flag true, "UI-3" becomes number 4 and the flag turns false; the next call goes
    // from 4 back to 3, given that sprites are named after their number. The sum is done in long
    // long, so the largest int cannot overflow.
    const long long next = flag ? *m + 1 : *m - 1;
    // A number with no sprite leaves the image empty.
    image->sprite = Ref<Sprite>(Resources::Load<Sprite>(std::string(kMenuSpritePath) + std::to_string(next)));
    flag = !flag;
}

// Awake replaces _positionCamera and _scaleCamera when the camera and its zoom are there. The
// names are plain strings, so renaming a member does not rename its entry.
RETABLO_CLASS(Interfaz_Behaviour, Behaviour) {
    c.Field("_SessionAR", &Interfaz_Behaviour::_SessionAR);
    c.Field("_CameraAR", &Interfaz_Behaviour::_CameraAR);
    c.Field("_Camera3D", &Interfaz_Behaviour::_Camera3D);
    c.Field("_sistemas", &Interfaz_Behaviour::_sistemas);
    c.Field("_menuInferior", &Interfaz_Behaviour::_menuInferior);
    c.Field("_arrowMenuInferior", &Interfaz_Behaviour::_arrowMenuInferior);
    c.Field("_menuPaginado", &Interfaz_Behaviour::_menuPaginado);
    c.Field("_arrowMenuPaginado", &Interfaz_Behaviour::_arrowMenuPaginado);
    c.Field("stateBM", &Interfaz_Behaviour::stateBM);
    c.Field("stateBP", &Interfaz_Behaviour::stateBP);
    c.Field("statePlus", &Interfaz_Behaviour::statePlus);
    c.Field("stateSprite_3D", &Interfaz_Behaviour::stateSprite_3D);
    c.Field("stateSprite_Eye", &Interfaz_Behaviour::stateSprite_Eye);
    c.Field("_planeAR", &Interfaz_Behaviour::_planeAR);
    c.Field("_scrollRect", &Interfaz_Behaviour::_scrollRect);
    c.Field("_arrowsRotacion", &Interfaz_Behaviour::_arrowsRotacion);
    c.Field("contentPaginado", &Interfaz_Behaviour::contentPaginado);
    c.Field("_positionCamera", &Interfaz_Behaviour::_positionCamera);
    c.Field("_scaleCamera", &Interfaz_Behaviour::_scaleCamera);
    c.Operation("GetTargetActive", &Interfaz_Behaviour::GetTargetActive);
    c.Operation("GetTargetLose", &Interfaz_Behaviour::GetTargetLose);
    c.Operation("FrezzeCamera", &Interfaz_Behaviour::FrezzeCamera);
    c.Operation("StateRealityPlaneAR", &Interfaz_Behaviour::StateRealityPlaneAR);
    c.Operation("Plus", &Interfaz_Behaviour::Plus);
    c.Operation("MenuInferior", &Interfaz_Behaviour::MenuInferior);
    c.Operation("MenuPaginado", &Interfaz_Behaviour::MenuPaginado);
    c.Operation("ButtonsMenu", &Interfaz_Behaviour::ButtonsMenu);
}

}  // namespace BodyGuide
