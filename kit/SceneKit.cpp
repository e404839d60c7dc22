/*
 * Builds each control by creating a named object through MakeObject, adding its components and
 * returning a reference to the last one, so callers can set the rest on it.
 */
#include "kit/SceneKit.h"

namespace Kit {

using namespace retablo;

GameObject& MakeObject(std::string_view name, GameObject* parent, bool active) {
    GameObject& g = GameObject::Create(std::string(name), parent);
    if (!active) g.SetActive(false);
    return g;
}

Button& MakeButton(std::string_view name, GameObject& parent, Color color) {
    GameObject& g = MakeObject(name, &parent);
    Image& image = g.AddComponent<Image>();
    image.color = color;
    Button& button = g.AddComponent<Button>();
    // The launcher's SceneRecorder tints a chooser through this reference; if it were unset, the
    // mark would not show.
    button.targetGraphic = Ref<Image>(image);
    return button;
}

Toggle& MakeToggle(std::string_view name, GameObject& parent, bool on) {
    GameObject& g = MakeObject(name, &parent);
    g.AddComponent<Image>();
    Toggle& toggle = g.AddComponent<Toggle>();
    toggle.SetIsOnWithoutNotify(on);
    return toggle;
}

Text& MakeText(std::string_view name, GameObject& parent, std::string text) {
    Text& label = MakeObject(name, &parent).AddComponent<Text>();
    label.text = std::move(text);
    return label;
}

}  // namespace Kit
