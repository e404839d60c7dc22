#pragma once
#include "platform/engine/Engine.h"

#include <string>

namespace retablo {

// Loads a scene by name when a control asks: the way back to the launcher from every scene.
class SceneLoader : public Behaviour {
public:
    void LoadScene(const std::string& sceneName) { SceneManager::LoadScene(sceneName); }
};

// Adds a button named "Back" under `parent` that loads the launcher (the first scene of the
// build list).
void AddBackToLauncher(GameObject& parent);

}  // namespace retablo
