/*
 * Builds the Back button and registers LoadScene as an operation, which lets the button call it by
 * name.
 */
#include "platform/ui/SceneLoader.h"

#include "platform/engine/Registry.h"
#include "platform/ui/Layout.h"
#include "platform/ui/UI.h"

namespace retablo {

void AddBackToLauncher(GameObject& parent) {
    GameObject& back = GameObject::Create("Back", &parent);
    back.AddComponent<Image>();
    Button& button = back.AddComponent<Button>();
    button.caption = "Back";
    // Anchor and pivot are both the upper left corner, so -8 moves the button down.
    Box(back, {0, 1}, {0, 1}, {8, -8}, {64, 32});
    SceneLoader& loader = back.AddComponent<SceneLoader>();
    // The scene's name is read now and stored as a fixed argument.
    button.onClick.Bind(loader, "LoadScene", {Value::Text(SceneManager::FirstScene())});
}

RETABLO_CLASS(SceneLoader, Behaviour) { c.Operation("LoadScene", &SceneLoader::LoadScene); }

}  // namespace retablo
