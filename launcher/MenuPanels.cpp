#include "launcher/MenuPanels.h"

#include "platform/engine/Registry.h"

namespace AllSamplesLauncher {

using namespace retablo;

void MenuPanels::Show(GameObject* panel) {
    // Closing first, so the opened panel's buttons never share the screen with another's.
    for (auto& p : panels)
        if (p && p.get() != panel) p->SetActive(false);
    if (panel) panel->SetActive(true);
}

RETABLO_CLASS(MenuPanels, Behaviour) {
    c.Field("panels", &MenuPanels::panels);
    c.Operation("Show", &MenuPanels::Show);
}

}  // namespace AllSamplesLauncher
