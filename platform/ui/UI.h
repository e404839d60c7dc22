#pragma once
// The user-interface toolkit: images, text labels, buttons and the events controls raise.
#include "platform/engine/Asset.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/engine/Registry.h"
#include "platform/render/Camera.h"
#include "platform/render/Font.h"
#include "platform/render/Mesh.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <string>
#include <vector>

namespace retablo {

// What a control raises: the operations the scene binds to it (a target component, an
// operation of its class and fixed arguments), then the listeners code adds at run time.
class ControlEvent {
public:
    struct Binding {
        Ref<Component> target;
        std::string operation;
        std::vector<Value> args;
    };

    // Binds an operation of the target's class; an operation the class lacks is a scene
    // error, logged at once.
    void Bind(Component& target, std::string operation, std::vector<Value> args = {});
    Event<>::Id AddListener(std::function<void()> listener) { return runtime_.Add(std::move(listener)); }
    // A listener that ends with `owner`.
    Event<>::Id AddListener(const Object& owner, std::function<void()> listener) {
        return runtime_.Add(owner, std::move(listener));
    }
    void RemoveListener(Event<>::Id id) { runtime_.Remove(id); }
    void Invoke() const;
    const std::vector<Binding>& bindings() const { return bindings_; }
    void RemapReferences(const std::function<Object*(Object*)>& map);
    int listenerCount() const { return runtime_.Count(); }

private:
    std::vector<Binding> bindings_;
    Event<> runtime_;
};

class Image : public Component {
public:
    Ref<Sprite> sprite;
    Color color;
};

class Text : public Component {
public:
    std::string text;
    Color color{0.196f, 0.196f, 0.196f, 1};
    // How the picture draws it: pixels a line, where in the rectangle, and whether lines
    // wrap at its width (else they run on and are cut at its edge).
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    // A band behind the text, over its rectangle, drawn only while there is text (a
    // read-out that is empty at times): the scene kit's, not a field of the hierarchy.
    Color backdrop{0, 0, 0, 0};
};

// A control's colour set: the tint of its graphic in each state, a multiplier for all of
// them, and how long a change of state takes to fade in.
struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;  // seconds
    bool operator==(const ColorBlock&) const = default;
    // The tint for a control that can be worked or not: the pointer states are not
    // simulated, so a workable control shows its normal colour.
    Color Tint(bool workable) const {
        const Color c = workable ? normalColor : disabledColor;
        return {std::min(1.f, c.r * colorMultiplier), std::min(1.f, c.g * colorMultiplier),
                std::min(1.f, c.b * colorMultiplier), std::min(1.f, c.a * colorMultiplier)};
    }
};

// Registers the parts of a colour set as read-only fields of a class, by their names.
template <class C>
void AddColorBlock(ClassBuilder<C>& c, ColorBlock C::*set) {
    c.Property("normalColor", [set](const C& x) { return (x.*set).normalColor; });
    c.Property("highlightedColor", [set](const C& x) { return (x.*set).highlightedColor; });
    c.Property("pressedColor", [set](const C& x) { return (x.*set).pressedColor; });
    c.Property("selectedColor", [set](const C& x) { return (x.*set).selectedColor; });
    c.Property("disabledColor", [set](const C& x) { return (x.*set).disabledColor; });
    c.Property("colorMultiplier", [set](const C& x) { return (x.*set).colorMultiplier; });
    c.Property("fadeDuration", [set](const C& x) { return (x.*set).fadeDuration; });
}

// A control that the user can work when it is interactable and active.
class Selectable : public Behaviour {
public:
    bool interactable = true;
    ColorBlock colors;
    bool workable() const { return interactable && isActiveAndEnabled(); }
};

class Button : public Selectable {
public:
    // What the picture writes on a button that has no text of its own: the name of what it
    // opens or does. Not an object of the hierarchy.
    std::string caption;
    // The graphic that shows the button's state; the image on its own object by default.
    Ref<Image> targetGraphic;
    ControlEvent onClick;

    // A user's click: nothing happens unless the button can be pressed.
    void Press();
    bool pressable() const { return workable(); }
    // The image on the button's own object, where its colour is kept.
    Image* image() const { return GetComponent<Image>(); }
    void RemapReferences(const std::function<Object*(Object*)>& map) override;

protected:
    void Awake() override;
};

// Shows or hides another object when a control asks, as a button bound straight to an
// object's active flag does.
class ObjectSwitch : public Behaviour {
public:
    Ref<GameObject> target;
    void SetActive(bool active) {
        if (target) target->SetActive(active);
    }
};

// Plays named states; the scene supplies the states, the app only asks for them by name.
// A state may move rectangles (a menu sliding in or out): playing it puts each of its
// poses' targets at the pose's anchored position.
class Animator : public Behaviour {
public:
    struct Pose {
        std::string state;
        Ref<RectTransform> target;
        glm::vec2 anchoredPosition{0, 0};
    };
    std::vector<Pose> poses;

    void Play(const std::string& state);
    const std::string& state() const { return state_; }
    int plays() const { return plays_; }

private:
    std::string state_;
    int plays_ = 0;
};

// The touch-gesture kit's pinch-zoom controller on a camera.
class PinchZoom : public Behaviour {
public:
    float zoom = 1;
};

}  // namespace retablo
