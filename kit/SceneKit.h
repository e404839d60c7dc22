#pragma once
// What every scene's builder makes its interface of: objects, controls and labels, made the
// same way in every scene, so that a control's look and wiring differ only where a scene
// says so. Bindings are the controls' own (onClick.Bind, onValueChanged.BindValue).
#include "platform/engine/Color.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"

#include <string>
#include <string_view>

namespace Kit {

// An object named name under parent (none: a root of the scene), active or not.
retablo::GameObject& MakeObject(std::string_view name, retablo::GameObject* parent = nullptr, bool active = true);

// A button: an object with an image of that colour, which shows the button's state.
retablo::Button& MakeButton(std::string_view name, retablo::GameObject& parent, retablo::Color color = {});
// A toggle: an object with an image and a toggle, on or off without telling anyone.
retablo::Toggle& MakeToggle(std::string_view name, retablo::GameObject& parent, bool on = false);
// A label: an object with a text.
retablo::Text& MakeText(std::string_view name, retablo::GameObject& parent, std::string text = {});

}  // namespace Kit
