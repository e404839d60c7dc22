#pragma once
#include "platform/engine/Engine.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UI.h"

#include <string_view>
#include <vector>

namespace BodyGuide {

using retablo::Behaviour;
using retablo::Button;
using retablo::GameObject;
using retablo::Ref;
using retablo::ScrollRect;

// Where the menu buttons' numbered icon sprites live: the path ends in the sprite's number.
inline constexpr std::string_view kMenuSpritePath = "KX_V2/Sprites/App/GUI/UI-";
// The menu button whose icon keeps a flag of its own; every other one shares one.
inline constexpr std::string_view kMundo3DButton = "Mundo3D";

// The guide's on-screen interface: the information panel and its pages for the found system,
// the bottom menu with its plus sub-menu, the switch between the AR view and a free 3D view,
// the camera-image switch and the menu buttons that swap their icon.
class Interfaz_Behaviour : public Behaviour {
public:
    Ref<GameObject> _SessionAR;
    Ref<GameObject> _CameraAR;
    Ref<GameObject> _Camera3D;
    std::vector<Ref<GameObject>> _sistemas;
    Ref<GameObject> _menuInferior;
    Ref<GameObject> _arrowMenuInferior;
    Ref<GameObject> _menuPaginado;
    Ref<GameObject> _arrowMenuPaginado;
    bool stateBM = true;   // bottom menu open
    bool stateBP = true;   // information panel closed
    bool statePlus = false;
    bool stateSprite_3D = true;
    bool stateSprite_Eye = true;
    Ref<GameObject> _planeAR;
    Ref<ScrollRect> _scrollRect;
    Ref<GameObject> _arrowsRotacion;
    std::vector<Ref<GameObject>> contentPaginado;
    glm::vec3 _positionCamera{0, 0, 0};
    float _scaleCamera = 0;

    void GetTargetActive(GameObject* g);
    void GetTargetLose(GameObject* g);
    void FrezzeCamera();
    void StateRealityPlaneAR();
    void Plus();
    void MenuInferior();
    void MenuPaginado();
    void ButtonsMenu(Button* b);

protected:
    void Awake() override;

private:
    // The page sets whose body-system key is that of the target's system.
    std::vector<GameObject*> PagesOf(GameObject* target) const;
};

}  // namespace BodyGuide
