/*
 * Carries the picked chooser across scene loads and reports a scene that did not open. The first
 * Awake makes a recorder that outlives the scene and marks the first choice; a later visit finds
 * it through the static reference and lets it mark and click the remembered chooser of the rebuilt
 * menu. After that, clicks on the choosers go to the recorder. OpenScene requests the load and
 * starts a delayed check.
 */
#include "launcher/MainScene.h"

#include "launcher/LauncherContent.h"
#include "launcher/SceneRecorder.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"

namespace AllSamplesLauncher {

using namespace retablo;

namespace {

constexpr const char* kLoadFailureAdvice =
    "Looks like the above scene couldn't be loaded.\n"
    "Please check if the scene has been added to the build settings.\n"
    "To add a scene to the build settings use the menu File->Build Settings...";
constexpr double kCheckDelay = 2;
constexpr double kFailureSeconds = 10;

}  // namespace

Ref<SceneRecorder> MainScene::sceneRecorder;

std::string LoadFailureMessage(const std::string& sceneName) { return sceneName + "\n" + kLoadFailureAdvice; }

void MainScene::Awake() {
    if (!sceneRecorder) {
        GameObject& holder = GameObject::Create(std::string(kRecorderObject));
        sceneRecorder = Ref<SceneRecorder>(holder.AddComponent<SceneRecorder>());
        GameObject::DontDestroyOnLoad(holder);
        // Record only tints the button and stores its name; nothing is clicked, so the scene
        // itself must start with this chooser's panel open.
        for (auto& b : Buttons)
            if (b && b->gameObject().name() == kFirstChoice) sceneRecorder->Record(b.get(), this);
    } else {
        sceneRecorder->Recover(this);
    }
    // Added only now, so the click Recover made ran the scene's own bindings alone.
    for (auto& b : Buttons) {
        if (!b) continue;
        // Passing this menu along lets the recorder find the previously marked button by name and
        // untint it.
        b->onClick.AddListener(*this, [this, button = b.get()] {
            if (sceneRecorder) sceneRecorder->Record(button, this);
        });
    }
}

void MainScene::OpenScene(const std::string& sceneName) {
    SceneManager::LoadScene(sceneName);
    StartRoutine(AliveChecker(sceneName));
}

// Ends with the launcher when the load succeeds, so it speaks only when the launcher stayed.
Routine MainScene::AliveChecker(std::string name) {
    co_await WaitForSeconds{kCheckDelay};
    PopupMessages::Enqueue(LoadFailureMessage(name), kFailureSeconds);
}

RETABLO_CLASS(MainScene, Behaviour) {
    c.Field("Buttons", &MainScene::Buttons);
    c.Property("sceneRecorder", [](const MainScene&) { return MainScene::sceneRecorder; });
    c.Operation("OpenScene", &MainScene::OpenScene);
}

}  // namespace AllSamplesLauncher
