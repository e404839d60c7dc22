// The BodyGuide scene: its objects, their names and the wiring of its controls, put together
// from the pieces in BodyGuideBuild.h in the order below.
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
#include "guide/BodyGuideBuild.h"
#include "guide/BodyGuideLayout.h"
#include "guide/ImageTrackingSample.h"
#include "guide/SystemsHumanBody.h"
#include "platform/ui/SceneLoader.h"

#include <algorithm>
#include <array>
#include <string>

namespace BodyGuide {

using namespace retablo;

namespace {

void Build() {
    AddMenuSprites();
    Cameras cameras = BuildCameras();

    // The video panel's creation step stops its player and the opening's starts it, on the
    // same player: the panel must be created first.
    GameObject& app = MakeObject("App");
    VideoPlayer_Behaviour& videoPanel = app.AddComponent<VideoPlayer_Behaviour>();

    BuildTargets(kSystems, *cameras.tracker);
    Models models = BuildModels(kSystems);
    CanvasParts canvas = BuildCanvas();
    Config_App& config = AddOpening(app, canvas, *cameras.arCamera);

    SystemsHumanBody& shb = app.AddComponent<SystemsHumanBody>();
    shb._sistemas = models.models;
    shb._textos = models.labels;
    shb._body = Ref<GameObject>(models.body);
    shb._camera = Ref<Camera>(cameras.camera3dCamera);

    std::array<std::string_view, kSystems.size()> pageSets;
    std::transform(kSystems.begin(), kSystems.end(), pageSets.begin(), [](auto& s) { return s.pages; });
    InterfacePanels panels = BuildInterfacePanels(app, *canvas.main, cameras, models.models, pageSets);
    Narration narration = BuildNarration(app, *panels.menuPlus, kSystems);

    // The dispatcher comes last: it finds the targets and hands their events to the rest.
    auto& dispatcher = app.AddComponent<ImageTracking_ImageTarget::ImageTrackingSample>();
    dispatcher._interfazBehaviour = Ref<Interfaz_Behaviour>(panels.panels);
    dispatcher._systemsHumanBody = Ref<SystemsHumanBody>(shb);
    dispatcher._audioSystem = Ref<AudioSystem>(narration.audio);

    // Controls: one button per part (a part name shared by several models has one button),
    // one per system, the reset and the publisher's page.
    GameObject& partsMenu = MakeObject("MenuPartes", canvas.main);
    std::vector<std::string_view> parts;
    for (auto& s : kSystems)
        for (auto part : s.parts)
            if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    for (auto part : parts) {
        Button& b = MakeButton(part, partsMenu);
        b.onClick.Bind(shb, "ChangeModelo3D", {Value::Ref(&b)});
    }
    GameObject& systemsMenu = MakeObject("MenuSistemas", canvas.main);
    for (auto& s : kSystems) {
        Button& b = MakeButton(s.system, systemsMenu);
        b.onClick.Bind(shb, "InicialState", {Value::Ref(&b)});
    }
    MakeButton("Reiniciar", *canvas.main).onClick.Bind(shb, "TransformInicial");
    MakeButton("Web", *canvas.main).onClick.Bind(config, "OpenURL");

    BuildVideoPanel(videoPanel, canvas,
                    {cameras.arCamera, panels.menuPlus, panels.plus, narration.clipButtons[kTutorialButton],
                     narration.clipButtons[kInformationButton], narration.audio, panels.panels});

    AddBackToLauncher(*canvas.canvas);
    LayOut(*canvas.canvas);
}

const bool registered = SceneManager::Register("BodyGuide", Build);

}  // namespace
}  // namespace BodyGuide
