#pragma once
#include "platform/engine/Engine.h"

#include <vector>

namespace AllSamplesLauncher {

using retablo::Behaviour;
using retablo::GameObject;
using retablo::Ref;

// The launcher's sub-panels, one open at a time.
class MenuPanels : public Behaviour {
public:
    std::vector<Ref<GameObject>> panels;

    // Opens `panel` and closes the others.
    void Show(GameObject* panel);
};

}  // namespace AllSamplesLauncher
