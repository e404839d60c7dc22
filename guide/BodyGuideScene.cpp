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
//     InterfazVideo           the video interface: BarraVideo (the position bar), Volumen,
//       AreaVideo             the video area, whose tap shows and hides
//         ControlesVideo      the video controls MinimizarVideo and ReiniciarVideo
//     PanelVideo              the video panel
//       PantallaVideo         its screen, with the intro video and its sound; dragged with
//         MaximizarVideo      one finger when small, and back to full screen from its button
//     Back                    loads the launcher
//   App                       the guide's behaviours and the narration's audio source
//                             (made before the canvas, so @AudioSource is the narration's)
#include "guide/AudioSystem.h"
#include "guide/BodyGuideContent.h"
#include "guide/Config_App.h"
#include "guide/Controller_Video.h"
#include "guide/EventPointer.h"
#include "guide/ImageTrackingSample.h"
#include "guide/Interfaz_Behaviour.h"
#include "guide/Rotacion.h"
#include "guide/SystemsHumanBody.h"
#include "guide/Touch_Behaviour.h"
#include "guide/VideoPlayer_Behaviour.h"
#include "guide/VideoSlider.h"
#include "platform/ar/AR.h"
#include "platform/media/Audio.h"
#include "platform/ui/Controls.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics2D.h"
#include "platform/ui/SceneLoader.h"
#include "platform/engine/Screen.h"
#include "platform/ui/UI.h"
#include "platform/media/Video.h"

#include <map>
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

    // The video panel's creation step stops its player and the opening's starts it, on the
    // same player: the panel must be created first.
    GameObject& app = Make("App");
    VideoPlayer_Behaviour& videoPanel = app.AddComponent<VideoPlayer_Behaviour>();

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
        model.AddComponent<Rotacion>();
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
    video.clip = Ref<VideoClip>(Resources::Add<VideoClip>(std::string(kIntroVideoPath), "Intro", kIntroFrames, kIntroFrameRate));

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
    Button& plus = MakeButton("Plus", menuInferior);
    plus.onClick.Bind(panels, "Plus");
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
    for (auto [name, push] : {std::pair{"FlechaIzquierda", -1.f}, std::pair{"FlechaDerecha", 1.f}}) {
        GameObject& arrow = Make(name, &arrowsRotacion);
        arrow.AddComponent<Image>();
        arrow.AddComponent<AxisTouchButton>().axisValue = push;
    }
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
    std::map<std::string_view, Button*> clipButtons;
    for (auto& c : kButtonClips) {
        narration._audioClips.push_back(clip(c.name, c.seconds));
        Button& b = MakeButton(c.name, menuPlus);
        b.onClick.Bind(narration, "AudioElement", {Value::Ref(&b)});
        clipButtons[c.name] = &b;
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

    // The video panel: the screen (with the video's sound, and the collider and body that
    // one finger drags while it is small), the video interface with the position bar, the
    // volume and the video area whose tap shows the controls.
    // The canvas lays itself out on the screen it is built for, in pixels.
    const float width = static_cast<float>(Screen::width()), height = static_cast<float>(Screen::height());
    screen.transform().SetLocalPosition({width / 2, height / 2, 0});
    screen.AddComponent<AudioSource>();
    screen.AddComponent<BoxCollider2D>().size = {width, width * 9 / 16};
    screen.AddComponent<Rigidbody2D>();
    Touch_Behaviour& drag = screen.AddComponent<Touch_Behaviour>();
    MakeButton("MaximizarVideo", screen).onClick.Bind(videoPanel, "MaximizarVideo");
    GameObject& bar = Make("BarraVideo", &intVideo);
    Scrollbar& scrollbar = bar.AddComponent<Scrollbar>();
    bar.AddComponent<VideoSlider>()._Video = Ref<VideoPlayer>(video);
    Slider& volume = Make("Volumen", &intVideo).AddComponent<Slider>();
    volume.SetValueWithoutNotify(1);
    GameObject& area = Make("AreaVideo", &intVideo);
    area.AddComponent<EventPointer>();
    GameObject& controls = Make("ControlesVideo", &area, false);
    controls.AddComponent<Controller_Video>();
    MakeButton("MinimizarVideo", controls).onClick.Bind(videoPanel, "MinimizarVideo");
    MakeButton("ReiniciarVideo", controls).onClick.Bind(videoPanel, "RestartVideo");
    MakeButton("Video", menuPlus).onClick.Bind(videoPanel, "EnableVideo");
    // Once closed, the panel comes back only from here: shown again, playing, full screen.
    Button& again = MakeButton("VerVideo", menuPlus);
    ObjectSwitch& showPanel = again.gameObject().AddComponent<ObjectSwitch>();
    showPanel.target = Ref<GameObject>(panel);
    again.onClick.Bind(showPanel, "SetActive", {Value::Bool(true)});
    again.onClick.Bind(video, "Play");
    again.onClick.Bind(videoPanel, "MaximizarVideo");

    drag._videoPlayerBehaviour = Ref<VideoPlayer_Behaviour>(videoPanel);
    drag._buttonPlus = Ref<Button>(plus);
    videoPanel._cameraAR = Ref<GameObject>(arCamera);
    videoPanel._audioSystem = Ref<AudioSystem>(narration);
    videoPanel._tutorial = Ref<Button>(clipButtons[kTutorialButton]);
    videoPanel._informacion = Ref<Button>(clipButtons[kInformationButton]);
    videoPanel._ButtonMas = Ref<Button>(plus);
    videoPanel._interfazBehaviour = Ref<Interfaz_Behaviour>(panels);
    videoPanel._video = Ref<VideoPlayer>(video);
    videoPanel._slider = Ref<Scrollbar>(scrollbar);
    videoPanel._volumen = Ref<Slider>(volume);
    videoPanel._interfazKX = Ref<GameObject>(intKX);
    videoPanel._interfazVideo = Ref<GameObject>(intVideo);
    videoPanel._pantalla = Ref<GameObject>(screen);

    AddBackToLauncher(canvas);
}

const bool registered = SceneManager::Register("BodyGuide", Build);

}  // namespace
}  // namespace BodyGuide
