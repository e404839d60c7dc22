// The AllSamplesLauncher scene: its objects, their names and the wiring of its controls.
//
//   Canvas
//     Menu                    the launcher's behaviours and the chooser buttons:
//       Guide, SparseSpatialMap, Tracking, DenseSpatialMap, ImageTracking
//     Panel_<chooser>         one panel per chooser (only Panel_SparseSpatialMap starts
//       Open_<scene>          open), with a button for each scene of its group
#include "kit/SceneKit.h"
#include "launcher/LauncherContent.h"
#include "launcher/LauncherLayout.h"
#include "launcher/MainScene.h"
#include "launcher/MenuPanels.h"
#include "platform/ui/UI.h"

namespace AllSamplesLauncher {

using namespace retablo;
using Kit::MakeButton;

namespace {

// The choosers' scene colour; a marked chooser shows it at half.
constexpr Color kChooserColor{0.2f, 0.5f, 0.9f, 1.f};

void Build() {
    GameObject& canvas = GameObject::Create("Canvas");
    GameObject& menu = GameObject::Create("Menu", &canvas);
    MenuPanels& panels = menu.AddComponent<MenuPanels>();
    MainScene& main = menu.AddComponent<MainScene>();

    for (auto& group : kGroups) {
        GameObject& panel = GameObject::Create(PanelName(group.chooser), &canvas);
        panel.SetActive(group.chooser == kFirstChoice);
        panels.panels.emplace_back(panel);
        for (auto scene : group.scenes)
            MakeButton(OpenButtonName(scene), panel).onClick.Bind(main, "OpenScene", {Value::Text(std::string(scene))});

        Button& chooser = MakeButton(std::string(group.chooser), menu, kChooserColor);
        chooser.onClick.Bind(panels, "Show", {Value::Ref(&panel)});
        main.Buttons.emplace_back(chooser);
    }
    LayOut(canvas);
}

const bool registered = SceneManager::Register(std::string(kSceneName), Build);

}  // namespace
}  // namespace AllSamplesLauncher
