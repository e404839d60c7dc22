// The BodyGuide scene: its objects, their names and the wiring of its controls.
//
//   ARSession                 AR session root
//     ImageTracker            the image tracker the six targets load into
//   ARCamera                  the AR camera
//     PlaneAR                 the live camera image behind the models
//   Camera3D                  the free 3D camera (starts inactive), with its pinch zoom
//   ImageTarget-...           the six printed targets, each with its controller and its
//                             system object first
//   Body                      the body model (starts hidden) with the six system models,
//     Sistema_.../parts       each made of its parts, and
//     Etiquetas/Sistema_...   the six system labels
//   Canvas
//     InterfazKX              the main interface:
//       MenuInferior          the bottom menu, with its toggle, the plus button and the
//         MenuPlus            plus sub-menu: Mundo3D (3D view on and off), Ojo (camera image
//                             on and off), both swapping their icon, and the clip buttons
//       MenuPaginado          the information panel, with its toggle and the scroll view
//         ScrollPaginado      whose content is the found system's page set Paginado_...
//       FlechasRotacion       the rotation arrows (start hidden)
//       MenuPartes, MenuSistemas, Reiniciar, Web   part, system, reset and web buttons
//     InterfazVideo           the video interface
//     PanelVideo/PantallaVideo  the video panel and its screen with the intro video
//     Back                    loads the launcher
//   App                       the guide's behaviours and the narration's audio source
#include "guide/AudioSystem.h"
#include "guide/BodyGuideContent.h"
#include "guide/Config_App.h"
#include "guide/ImageTrackingSample.h"
#include "guide/Interfaz_Behaviour.h"
#include "guide/SystemsHumanBody.h"
#include "platform/AR.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/SceneLoader.h"
#include "platform/UI.h"
#include "platform/Video.h"

#include <string>

namespace BodyGuide {
namespace {

GameObject& Make(std::string_view name, GameObject* parent = nullptr, bool active = true) {
    GameObject& g = GameObject::Create(std::string(name), parent);
    g.SetActive(active);
    return g;
}

Button& MakeButton(std::string_view name, GameObject& parent) {
    GameObject& g = Make(name, &parent);
    g.AddComponent<Image>();
    return g.AddComponent<Button>();
}

std::string MenuSpritePath(int number) { return std::string(kMenuSpritePath) + std::to_string(number); }

// A menu's toggle button with the arrow icon that turns as the menu opens and closes.
GameObject& MakeToggle(std::string_view name, GameObject& menu, Interfaz_Behaviour& panels, const char* operation) {
    Button& toggle = MakeButton(name, menu);
    toggle.onClick.Bind(panels, operation);
    GameObject& arrow = Make(std::string("Arrow") + std::string(menu.name()), &toggle.gameObject());
    arrow.transform().SetLocalEulerAngles({0, 0, 90});
    return arrow;
}

void Build() {
    // The menu icons are resources found by path; a later load finds them already there.
    for (int i = 1; i <= kMenuSpriteCount; ++i)
        Resources::Add<Sprite>(MenuSpritePath(i), "UI-" + std::to_string(i));

    GameObject& session = Make("ARSession");
    ImageTracker& tracker = Make("ImageTracker", &session).AddComponent<ImageTracker>();
    GameObject& arCamera = Make("ARCamera");
    arCamera.AddComponent<Camera>();
    GameObject& planeAR = Make("PlaneAR", &arCamera);
    planeAR.AddComponent<CameraImageRenderer>();
    GameObject& camera3d = Make("Camera3D", nullptr, false);
    camera3d.transform().SetPosition({0, 1, -3});
    Camera& camera3dCam = camera3d.AddComponent<Camera>();
    camera3d.AddComponent<PinchZoom>().zoom = 5;

    for (auto& s : kSystems) {
        GameObject& target = Make(s.target);
        Make(s.system, &target);
        ImageTargetController& controller = target.AddComponent<ImageTargetController>();
        controller.targetName = std::string(s.image);
        controller.size = kTargetSize;
        controller.tracker = Ref<ImageTracker>(tracker);
    }

    GameObject& body = Make("Body", nullptr, false);
    std::vector<Ref<GameObject>> models;
    for (auto& s : kSystems) {
        GameObject& model = Make(s.system, &body);
        model.transform().SetLocalEulerAngles({90, 180, 0});
        for (auto part : s.parts) Make(part, &model);
        models.emplace_back(model);
    }
    GameObject& labels = Make("Etiquetas", &body);
    std::vector<Ref<SpriteRenderer>> labelSprites;
    for (auto& s : kSystems) {
        GameObject& label = Make(s.system, &labels, false);
        SpriteRenderer& r = label.AddComponent<SpriteRenderer>();
        r.sprite = Ref<Sprite>(Resources::Make<Sprite>("Label_" + std::string(s.system)));
        labelSprites.emplace_back(r);
    }

    GameObject& canvas = Make("Canvas");
    GameObject& intKX = Make("InterfazKX", &canvas);
    GameObject& intVideo = Make("InterfazVideo", &canvas, false);
    GameObject& panel = Make("PanelVideo", &canvas);
    GameObject& screen = Make("PantallaVideo", &panel, false);
    VideoPlayer& video = screen.AddComponent<VideoPlayer>();

    GameObject& app = Make("App");
    Config_App& config = app.AddComponent<Config_App>();
    config._video = Ref<VideoPlayer>(video);
    config._intKX = Ref<GameObject>(intKX);
    config._intVideo = Ref<GameObject>(intVideo);
    config.pantalla = Ref<GameObject>(screen);
    config.camera_AR = Ref<GameObject>(arCamera);

    SystemsHumanBody& shb = app.AddComponent<SystemsHumanBody>();
    shb._sistemas = models;
    shb._textos = labelSprites;
    shb._body = Ref<GameObject>(body);
    shb._camera = Ref<Camera>(camera3dCam);

    // The interface panels: the bottom menu and its plus sub-menu, the information panel
    // with one page set per system, the rotation arrows.
    Interfaz_Behaviour& panels = app.AddComponent<Interfaz_Behaviour>();
    GameObject& menuInferior = Make("MenuInferior", &intKX);
    menuInferior.AddComponent<Animator>();
    GameObject& arrowInferior = MakeToggle("ButtonMenuInferior", menuInferior, panels, "MenuInferior");
    MakeButton("Plus", menuInferior).onClick.Bind(panels, "Plus");
    GameObject& menuPlus = Make("MenuPlus", &menuInferior);
    GameObject& menuPaginado = Make("MenuPaginado", &intKX);
    menuPaginado.AddComponent<Animator>();
    GameObject& arrowPaginado = MakeToggle("ButtonMenuPaginado", menuPaginado, panels, "MenuPaginado");
    GameObject& scroll = Make("ScrollPaginado", &menuPaginado);
    ScrollRect& scrollRect = scroll.AddComponent<ScrollRect>();
    std::vector<Ref<GameObject>> pageSets;
    for (auto& s : kSystems) {
        GameObject& pages = Make(s.pages, &scroll, false);
        pages.AddComponent<RectTransform>();
        pageSets.emplace_back(pages);
    }
    GameObject& arrowsRotacion = Make("FlechasRotacion", &intKX, false);
    panels._SessionAR = Ref<GameObject>(session);
    panels._CameraAR = Ref<GameObject>(arCamera);
    panels._Camera3D = Ref<GameObject>(camera3d);
    panels._sistemas = models;
    panels._menuInferior = Ref<GameObject>(menuInferior);
    panels._arrowMenuInferior = Ref<GameObject>(arrowInferior);
    panels._menuPaginado = Ref<GameObject>(menuPaginado);
    panels._arrowMenuPaginado = Ref<GameObject>(arrowPaginado);
    panels._planeAR = Ref<GameObject>(planeAR);
    panels._scrollRect = Ref<ScrollRect>(scrollRect);
    panels._arrowsRotacion = Ref<GameObject>(arrowsRotacion);
    panels.contentPaginado = pageSets;

    // The icon buttons of the plus sub-menu switch a view and show the switch's state.
    auto iconButton = [&](std::string_view name, int sprite, const char* operation) {
        Button& b = MakeButton(name, menuPlus);
        b.GetComponent<Image>()->sprite = Ref<Sprite>(Resources::Load<Sprite>(MenuSpritePath(sprite)));
        b.onClick.Bind(panels, operation);
        b.onClick.Bind(panels, "ButtonsMenu", {Value::Ref(&b)});
    };
    iconButton(kMundo3DButton, 3, "FrezzeCamera");
    iconButton("Ojo", 5, "StateRealityPlaneAR");

    // The narration: title and main clips of every system, and the clips buttons play.
    AudioSource& source = app.AddComponent<AudioSource>();
    AudioSystem& narration = app.AddComponent<AudioSystem>();
    auto clip = [](std::string_view name, double seconds) {
        return Ref<AudioClip>(Resources::Add<AudioClip>("KX_V2/Audio/" + std::string(name), std::string(name), seconds));
    };
    for (auto& s : kSystems) {
        narration._audioTitulos.push_back(clip(s.titleClip, kTitleClipSeconds));
        narration._audioClips.push_back(clip(s.mainClip, kMainClipSeconds));
    }
    for (auto& c : kButtonClips) {
        narration._audioClips.push_back(clip(c.name, c.seconds));
        Button& b = MakeButton(c.name, menuPlus);
        b.onClick.Bind(narration, "AudioElement", {Value::Ref(&b)});
    }
    narration._audioSource = Ref<AudioSource>(source);

    // The dispatcher comes last: it finds the targets and hands their events to the rest.
    auto& dispatcher = app.AddComponent<ImageTracking_ImageTarget::ImageTrackingSample>();
    dispatcher._interfazBehaviour = Ref<Interfaz_Behaviour>(panels);
    dispatcher._systemsHumanBody = Ref<SystemsHumanBody>(shb);
    dispatcher._audioSystem = Ref<AudioSystem>(narration);

    // Controls: one button per part (a part name shared by several models has one button),
    // one per system, the reset and the publisher's page.
    GameObject& partsMenu = Make("MenuPartes", &intKX);
    std::vector<std::string_view> parts;
    for (auto& s : kSystems)
        for (auto part : s.parts)
            if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    for (auto part : parts) {
        Button& b = MakeButton(part, partsMenu);
        b.onClick.Bind(shb, "ChangeModelo3D", {Value::Ref(&b)});
    }
    GameObject& systemsMenu = Make("MenuSistemas", &intKX);
    for (auto& s : kSystems) {
        Button& b = MakeButton(s.system, systemsMenu);
        b.onClick.Bind(shb, "InicialState", {Value::Ref(&b)});
    }
    MakeButton("Reiniciar", intKX).onClick.Bind(shb, "TransformInicial");
    MakeButton("Web", intKX).onClick.Bind(config, "OpenURL");
    AddBackToLauncher(canvas);
}

const bool registered = SceneManager::Register("BodyGuide", Build);

}  // namespace
}  // namespace BodyGuide
