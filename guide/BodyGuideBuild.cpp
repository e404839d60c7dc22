/*
 * Builds the body guide's objects in code and wires them together by references and by operations
 * named in strings. Each step returns plain pointers that later steps take: the cameras feed the
 * targets and the panels, the models feed the panels, the canvas feeds the opening and the video
 * panel, and the Plus menu receives the buttons of the narration and the video. AddMenuSprites has
 * to come before BuildInterfacePanels, which loads its icons by path.
 */
#include "guide/BodyGuideBuild.h"

#include "guide/Controller_Video.h"
#include "guide/EventPointer.h"
#include "guide/GuideNames.h"
#include "guide/Rotacion.h"
#include "guide/Touch_Behaviour.h"
#include "guide/VideoSlider.h"
#include "platform/engine/Screen.h"
#include "platform/media/Audio.h"
#include "platform/media/Video.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/Model.h"
#include "platform/ui/Controls.h"

#include <string>

namespace BodyGuide {

using namespace retablo;

namespace {

// Adding and loading the sprites both go through this path, so the two cannot drift apart.
std::string MenuSpritePath(int number) { return std::string(kMenuSpritePath) + std::to_string(number); }

// A menu's toggle button with the arrow icon that turns as the menu opens and closes.
GameObject& MakeToggle(std::string_view name, GameObject& menu, Interfaz_Behaviour& panels, const char* operation) {
    // The operation is bound by its name, which the compiler cannot check against
    // Interfaz_Behaviour; a rename there has to be repeated in the callers' strings.
    Button& toggle = MakeButton(name, menu);
    toggle.onClick.Bind(panels, operation);
    // The arrow is named after its menu, so "MenuInferior" gives "ArrowMenuInferior", and it hangs
    // from the button so that it moves along with it.
    GameObject& arrow = MakeObject(std::string("Arrow") + std::string(menu.name()), &toggle.gameObject());
    arrow.transform().SetLocalEulerAngles({0, 0, 90});
    return arrow;
}

}  // namespace

void AddMenuSprites() {
    // Numbers start at 1 and include kMenuSpriteCount, so sprite 3 is named "UI-3" and its path
    // ends in 3.
    for (int i = 1; i <= kMenuSpriteCount; ++i) Resources::Add<Sprite>(MenuSpritePath(i), "UI-" + std::to_string(i));
}

Cameras BuildCameras() {
    GameObject& session = MakeObject("ARSession");
    ImageTracker& tracker = MakeObject("ImageTracker", &session).AddComponent<ImageTracker>();
    GameObject& arCamera = MakeObject("ARCamera");
    arCamera.AddComponent<Camera>();
    GameObject& planeAR = MakeObject("PlaneAR", &arCamera);
    planeAR.AddComponent<CameraImageRenderer>();
    GameObject& camera3d = MakeObject("Camera3D", nullptr, false);
    // The body at rest lies along -z from its origin, face down, its label beyond its head,
    // as the phone sees it on a target from below: the 3D camera looks at it from the same
    // side, a little tilted, near enough for the whole body to fill the middle of the screen.
    camera3d.transform().SetPosition({0, -0.56f, -0.36f});
    // With +z as the viewing direction, this pitch looks up along about (0, 0.94, 0.34). From y
    // -0.56 the line of sight crosses the body's plane y = 0 near z -0.16, about the middle of the
    // body. Position and angle therefore have to change together.
    camera3d.transform().SetEulerAngles({-70, 0, 0});
    Camera& camera3dCamera = camera3d.AddComponent<Camera>();
    camera3d.AddComponent<PinchZoom>().zoom = 5;
    return {&session, &tracker, &arCamera, &planeAR, &camera3d, &camera3dCamera};
}

// A target's picture lies in its x-z plane facing +y, its top towards +z. The body model at
// rest lies along -z from the body's origin, face down (-y); the targets stand turned half
// about x and set off from it, so that it lies on each sheet face up, head at the top,
// centred, its back on the paper.
constexpr glm::vec3 kTargetPlace{0, 0.024f, -0.15f};
// Half a turn about x negates y and z. Seen from the target, the body's origin is then at (0,
// 0.024, -0.15) and a body point at z -0.3 is at (0, 0.024, 0.15): the body runs evenly to both
// sides of the sheet's centre, just above the paper.
constexpr glm::vec3 kTargetTurn{180, 0, 0};
// The system's label lies on the target's plane just above the sheet's top edge, readable
// from the phone: in the body's space, turned back a quarter about x (a sprite is drawn in
// its x-y plane).
constexpr glm::vec3 kLabelsPlace{0, 0.018f, -0.335f};
// The turn takes the sprite's up direction to the body's -z, which is the target's +z, the top of
// the sheet. Through the target's pose, kLabelsPlace comes out at (0, 0.006, 0.185), so the label
// sits 0.006 above the paper.
constexpr glm::vec3 kLabelsTurn{-90, 0, 0};

void BuildTargets(std::span<const SystemContent> systems, ImageTracker& tracker) {
    for (auto& s : systems) {
        GameObject& target = MakeObject(s.target);
        target.transform().SetPosition(kTargetPlace);
        target.transform().SetEulerAngles(kTargetTurn);
        // The empty child carries the system's name, the same s.system that names the model under
        // "Body" and the label under "Etiquetas".
        MakeObject(s.system, &target);
        ImageTargetController& controller = target.AddComponent<ImageTargetController>();
        controller.targetName = std::string(s.image);
        controller.size = kTargetSize;
        controller.tracker = Ref<ImageTracker>(tracker);
    }
}

// Both loops walk the same span in order, so models[i] and labels[i] belong to systems[i].
// Skipping a system in one loop alone would pair models with the wrong labels.
Models BuildModels(std::span<const SystemContent> systems) {
    GameObject& body = MakeObject("Body", nullptr, false);
    Models m{&body, {}, {}};
    for (auto& s : systems) {
        GameObject& model = MakeObject(s.system, &body);
        model.transform().SetLocalEulerAngles(kRestEuler);
        model.AddComponent<Rotacion>();
        // Each part is drawn from the model of its name (Models/<part>.gltf).
        for (auto part : s.parts) AddModel(MakeObject(part, &model), part);
        m.models.emplace_back(model);
    }
    // The labels hang from the body beside the models, not under them, so turning one model leaves
    // its label where it is.
    GameObject& labels = MakeObject("Etiquetas", &body);
    labels.transform().SetLocalPosition(kLabelsPlace);
    labels.transform().SetLocalEulerAngles(kLabelsTurn);
    for (auto& s : systems) {
        GameObject& label = MakeObject(s.system, &labels, false);
        SpriteRenderer& r = label.AddComponent<SpriteRenderer>();
        Sprite& sprite = Resources::Make<Sprite>("Label_" + std::string(s.system));
        // The density sets the label's size in the scene: a picture n pixels wide spans n /
        // kLabelPixelsPerMetre metres.
        sprite.pixelsPerUnit = kLabelPixelsPerMetre;
        r.sprite = Ref<Sprite>(sprite);
        m.labels.emplace_back(r);
    }
    return m;
}

// The main interface, the video interface and the video panel are siblings, so each can be shown
// or hidden alone. The player sits on the screen inside the panel, so hiding the panel takes the
// picture with it.
CanvasParts BuildCanvas() {
    GameObject& canvas = MakeObject("Canvas");
    GameObject& main = MakeObject("InterfazKX", &canvas);
    GameObject& videoUi = MakeObject("InterfazVideo", &canvas, false);
    GameObject& panel = MakeObject("PanelVideo", &canvas);
    GameObject& screen = MakeObject("PantallaVideo", &panel, false);
    VideoPlayer& video = screen.AddComponent<VideoPlayer>();
    video.clip = Ref<VideoClip>(
        Resources::Add<VideoClip>(std::string(kIntroVideoPath), "Intro", kIntroFrames, kIntroFrameRate,
                                  std::string(kIntroVideoPicture)));
    return {&canvas, &main, &videoUi, &panel, &screen, &video};
}

// Only stores references, so the canvas and the AR camera have to exist already.
Config_App& AddOpening(GameObject& app, const CanvasParts& canvas, GameObject& arCamera) {
    Config_App& config = app.AddComponent<Config_App>();
    config._video = Ref<VideoPlayer>(canvas.video);
    config._intKX = Ref<GameObject>(canvas.main);
    config._intVideo = Ref<GameObject>(canvas.videoUi);
    config.pantalla = Ref<GameObject>(canvas.screen);
    config.camera_AR = Ref<GameObject>(arCamera);
    return config;
}

InterfacePanels BuildInterfacePanels(GameObject& app, GameObject& main, const Cameras& cameras,
                                     const std::vector<Ref<GameObject>>& models,
                                     std::span<const std::string_view> pageSets) {
    Interfaz_Behaviour& panels = app.AddComponent<Interfaz_Behaviour>();
    GameObject& menuInferior = MakeObject("MenuInferior", &main);
    menuInferior.AddComponent<Animator>();
    GameObject& arrowInferior = MakeToggle("ButtonMenuInferior", menuInferior, panels, "MenuInferior");
    Button& plus = MakeButton("Plus", menuInferior);
    plus.onClick.Bind(panels, "Plus");
    GameObject& menuPlus = MakeObject("MenuPlus", &menuInferior);
    GameObject& menuPaginado = MakeObject("MenuPaginado", &main);
    menuPaginado.AddComponent<Animator>();
    GameObject& arrowPaginado = MakeToggle("ButtonMenuPaginado", menuPaginado, panels, "MenuPaginado");
    GameObject& scroll = MakeObject("ScrollPaginado", &menuPaginado);
    ScrollRect& scrollRect = scroll.AddComponent<ScrollRect>();
    // Kept in the order of pageSets, so contentPaginado[i] is the set named pageSets[i].
    std::vector<Ref<GameObject>> pages;
    for (auto name : pageSets) {
        GameObject& set = MakeObject(name, &scroll, false);
        set.AddComponent<RectTransform>();
        pages.emplace_back(set);
    }
    GameObject& arrowsRotacion = MakeObject("FlechasRotacion", &main, false);
    // The left arrow pushes the axis to -1 and the right one to 1; swapping the values would
    // reverse the turn.
    for (auto [name, push] : {std::pair{"FlechaIzquierda", -1.f}, std::pair{"FlechaDerecha", 1.f}}) {
        GameObject& arrow = MakeObject(name, &arrowsRotacion);
        arrow.AddComponent<Image>();
        arrow.AddComponent<AxisTouchButton>().axisValue = push;
    }
    panels._SessionAR = Ref<GameObject>(cameras.session);
    panels._CameraAR = Ref<GameObject>(cameras.arCamera);
    panels._Camera3D = Ref<GameObject>(cameras.camera3d);
    // The order of BuildModels carries over, so an index into _sistemas is also an index into the
    // systems.
    panels._sistemas = models;
    panels._menuInferior = Ref<GameObject>(menuInferior);
    panels._arrowMenuInferior = Ref<GameObject>(arrowInferior);
    panels._menuPaginado = Ref<GameObject>(menuPaginado);
    panels._arrowMenuPaginado = Ref<GameObject>(arrowPaginado);
    panels._planeAR = Ref<GameObject>(cameras.planeAR);
    panels._scrollRect = Ref<ScrollRect>(scrollRect);
    panels._arrowsRotacion = Ref<GameObject>(arrowsRotacion);
    panels.contentPaginado = pages;

    // The icon buttons switch a view and show the switch's state.
    auto iconButton = [&](std::string_view name, int sprite, const char* operation) -> Button& {
        Button& b = MakeButton(name, menuPlus);
        // The path has to be one that AddMenuSprites added. The icons used below are 3 and 5, so
        // kMenuSpriteCount may not fall below 5.
        b.GetComponent<Image>()->sprite = Ref<Sprite>(Resources::Load<Sprite>(MenuSpritePath(sprite)));
        b.onClick.Bind(panels, operation);
        // ButtonsMenu receives the button itself as its argument, which lets one operation serve
        // every icon button.
        b.onClick.Bind(panels, "ButtonsMenu", {Value::Ref(&b)});
        return b;
    };
    Button& mundo3d = iconButton(kMundo3DButton, 3, "FrezzeCamera");
    Button& ojo = iconButton("Ojo", 5, "StateRealityPlaneAR");
    // The values are matched to the struct by position. Many are GameObject pointers, so two of
    // them swapped would still compile.
    return {&panels, &menuInferior, &arrowInferior, &plus,   &menuPlus, &menuPaginado,
            &arrowPaginado, &scrollRect, &arrowsRotacion, &mundo3d, &ojo};
}

Narration BuildNarration(GameObject& app, GameObject& menuPlus, std::span<const SystemContent> systems) {
    AudioSource& source = app.AddComponent<AudioSource>();
    AudioSystem& narration = app.AddComponent<AudioSystem>();
    auto clip = [](std::string_view name, double seconds) {
        return Ref<AudioClip>(
            Resources::Add<AudioClip>("KX_V2/Audio/" + std::string(name), std::string(name), seconds));
    };
    // Title and main clip are added in pairs, so the same index in both lists means the same
    // system.
    for (auto& s : systems) {
        narration._audioTitulos.push_back(clip(s.titleClip, kTitleClipSeconds));
        narration._audioClips.push_back(clip(s.mainClip, kMainClipSeconds));
    }
    Narration n{&source, &narration, {}};
    for (auto& c : kButtonClips) {
        // Button clips follow the systems' main clips in the same list: with 3 systems, the first
        // button clip has index 3. Adding them earlier would shift the main clips away from their
        // titles.
        narration._audioClips.push_back(clip(c.name, c.seconds));
        // The button takes its clip's name and is passed to AudioElement, so the name links the
        // two.
        Button& b = MakeButton(c.name, menuPlus);
        b.onClick.Bind(narration, "AudioElement", {Value::Ref(&b)});
        n.clipButtons[c.name] = &b;
    }
    narration._audioSource = Ref<AudioSource>(source);
    return n;
}

VideoPanelControls BuildVideoPanel(VideoPlayer_Behaviour& videoPanel, const CanvasParts& canvas, const VideoPanelLinks& links) {
    GameObject& screen = *canvas.screen;
    VideoPlayer& video = *canvas.video;
    // The canvas lays itself out on the screen it is built for, in pixels.
    const float width = static_cast<float>(Screen::width()), height = static_cast<float>(Screen::height());
    // Half of each side puts the picture in the middle: on a 1080 by 1920 screen, at (540, 960).
    screen.transform().SetLocalPosition({width / 2, height / 2, 0});
    screen.AddComponent<AudioSource>();
    // The touch area is as wide as the screen in the 16:9 shape, so a width of 1080 gives a height
    // of 607.5.
    screen.AddComponent<BoxCollider2D>().size = {width, width * 9 / 16};
    screen.AddComponent<Rigidbody2D>();
    Touch_Behaviour& drag = screen.AddComponent<Touch_Behaviour>();
    MakeButton("MaximizarVideo", screen).onClick.Bind(videoPanel, "MaximizarVideo");
    GameObject& bar = MakeObject("BarraVideo", canvas.videoUi);
    Scrollbar& scrollbar = bar.AddComponent<Scrollbar>();
    bar.AddComponent<VideoSlider>()._Video = Ref<VideoPlayer>(video);
    Slider& volume = MakeObject("Volumen", canvas.videoUi).AddComponent<Slider>();
    // Full volume is only the starting position, set without calling the slider's change handlers.
    volume.SetValueWithoutNotify(1);
    GameObject& area = MakeObject("AreaVideo", canvas.videoUi);
    area.AddComponent<EventPointer>();
    GameObject& controls = MakeObject("ControlesVideo", &area, false);
    controls.AddComponent<Controller_Video>();
    MakeButton("MinimizarVideo", controls).onClick.Bind(videoPanel, "MinimizarVideo");
    MakeButton("ReiniciarVideo", controls).onClick.Bind(videoPanel, "RestartVideo");
    MakeButton("Video", *links.menuPlus).onClick.Bind(videoPanel, "EnableVideo");
    // Once closed, the panel comes back only from here: shown again, playing, full screen.
    Button& again = MakeButton("VerVideo", *links.menuPlus);
    // The button sits in the Plus menu, outside the panel, so hiding the panel does not hide it.
    // SetActive is bound ahead of Play because the player lies inside the panel.
    ObjectSwitch& showPanel = again.gameObject().AddComponent<ObjectSwitch>();
    showPanel.target = Ref<GameObject>(canvas.panel);
    again.onClick.Bind(showPanel, "SetActive", {Value::Bool(true)});
    again.onClick.Bind(video, "Play");
    again.onClick.Bind(videoPanel, "MaximizarVideo");

    // Filled in last, once the scrollbar, the volume slider and the screen's components exist. The
    // drag and the panel share the same Plus button.
    drag._videoPlayerBehaviour = Ref<VideoPlayer_Behaviour>(videoPanel);
    drag._buttonPlus = Ref<Button>(links.plus);
    videoPanel._cameraAR = Ref<GameObject>(links.arCamera);
    videoPanel._audioSystem = Ref<AudioSystem>(links.narration);
    videoPanel._tutorial = Ref<Button>(links.tutorial);
    videoPanel._informacion = Ref<Button>(links.information);
    videoPanel._ButtonMas = Ref<Button>(links.plus);
    videoPanel._interfazBehaviour = Ref<Interfaz_Behaviour>(links.panels);
    videoPanel._video = Ref<VideoPlayer>(video);
    videoPanel._slider = Ref<Scrollbar>(scrollbar);
    videoPanel._volumen = Ref<Slider>(volume);
    videoPanel._interfazKX = Ref<GameObject>(canvas.main);
    videoPanel._interfazVideo = Ref<GameObject>(canvas.videoUi);
    // This is the screen with the player, not the panel around it, which the "VerVideo" button
    // switches.
    videoPanel._pantalla = Ref<GameObject>(canvas.screen);
    return {&scrollbar, &volume};
}

}  // namespace BodyGuide
