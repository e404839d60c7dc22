// The BodyGuide scene: its objects, their names and the wiring of its controls.
//
//   ARSession                 AR session root, with the image tracker
//   ARCamera                  the AR camera
//   Camera3D                  the free 3D camera (starts inactive), with its pinch zoom
//   ImageTarget-...           the six printed targets, each with its system object first
//   Body                      the body model (starts hidden) with the six system models,
//     Sistema_.../parts       each made of its parts, and
//     Etiquetas/Sistema_...   the six system labels
//   Canvas
//     InterfazKX              the main interface: part, system and menu buttons
//     InterfazVideo           the video interface
//     PanelVideo/PantallaVideo  the video panel and its screen with the intro video
//     Back                    loads the launcher
//   App                       the guide's behaviours
#include "guide/BodyGuideContent.h"
#include "guide/Config_App.h"
#include "guide/SystemsHumanBody.h"
#include "platform/Engine.h"
#include "platform/SceneLoader.h"
#include "platform/UI.h"
#include "platform/Video.h"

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

void Build() {
    GameObject& session = Make("ARSession");
    Make("ImageTracker", &session);
    GameObject& arCamera = Make("ARCamera");
    arCamera.AddComponent<Camera>();
    GameObject& camera3d = Make("Camera3D", nullptr, false);
    camera3d.transform().SetPosition({0, 1, -3});
    Camera& camera3dCam = camera3d.AddComponent<Camera>();
    camera3d.AddComponent<PinchZoom>().zoom = 5;

    for (auto& s : kSystems) {
        GameObject& target = Make(s.target);
        Make(s.system, &target);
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
