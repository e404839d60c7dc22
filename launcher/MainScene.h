#pragma once
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"

#include <string>
#include <vector>

namespace AllSamplesLauncher {

using retablo::Behaviour;
using retablo::Button;
using retablo::Ref;
using retablo::Routine;

class SceneRecorder;

// The launcher's menu. Opens scenes by name, tells the user when one failed to open, and
// hands the chooser buttons to the app's one recorder so the last pick survives scene loads.
class MainScene : public Behaviour {
public:
    std::vector<Ref<Button>> Buttons;
    // Class-wide: the launcher scene is rebuilt on every visit, the recorder is not.
    static Ref<SceneRecorder> sceneRecorder;

    void OpenScene(const std::string& sceneName);

protected:
    void Awake() override;

private:
    Routine AliveChecker(std::string name);
};

// What the user is told when a scene asked for did not open.
std::string LoadFailureMessage(const std::string& sceneName);

}  // namespace AllSamplesLauncher
