#pragma once
// Interface controls beyond buttons (scrollbars, sliders, toggles, input fields), pointer
// events on scene objects, and the pointer-over-element test.
//
// A control's value changes through its setter, which keeps the value in range and raises
// onValueChanged when the value did change; SetValueWithoutNotify changes it silently.
//
// Pointer events go to the object under the pointer and from there up its ancestors, to
// the first object that has an active handler for that event; every active handler on
// that object gets it. A button counts as a handler of clicks, which press it.
#include "platform/engine/Log.h"
#include "platform/ui/UI.h"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace retablo {

// What a value-changing control raises: the operations the scene binds to it, each with
// fixed arguments or with the new value as its one argument, then the listeners code adds.
template <class T>
class ValueChangedEvent {
public:
    struct Binding {
        Ref<Component> target;
        std::string operation;
        bool passValue = false;
        std::vector<Value> args;
    };

    void Bind(Component& target, std::string operation, std::vector<Value> args = {}) {
        Add({Ref<Component>(target), std::move(operation), false, std::move(args)});
    }
    void BindValue(Component& target, std::string operation) {
        Add({Ref<Component>(target), std::move(operation), true, {}});
    }
    typename Event<T>::Id AddListener(std::function<void(T)> listener) { return runtime_.Add(std::move(listener)); }
    // A listener that ends with `owner`.
    typename Event<T>::Id AddListener(const Object& owner, std::function<void(T)> listener) {
        return runtime_.Add(owner, std::move(listener));
    }
    void RemoveListener(typename Event<T>::Id id) { runtime_.Remove(id); }
    const std::vector<Binding>& bindings() const { return bindings_; }

    void Invoke(const T& value) const {
        auto bindings = bindings_;
        for (auto& b : bindings)
            if (Component* t = b.target.get()) {
                std::string why;
                if (!InvokeOperation(*t, b.operation, b.passValue ? std::vector<Value>{ValueTraits<T>::To(value)} : b.args, &why))
                    Debug::LogError(why);
            }
        runtime_.Invoke(value);
    }

    void RemapReferences(const std::function<Object*(Object*)>& map) {
        for (auto& b : bindings_) {
            if (auto* c = dynamic_cast<Component*>(map(b.target.get()))) b.target = Ref<Component>(c);
            for (auto& a : b.args)
                if (a.kind == Value::Kind::Object) a = Value::Ref(map(a.objectPtr()));
        }
    }

private:
    void Add(Binding b) {
        const ClassInfo* cls = Registry::Of(*b.target);
        if (!cls || !cls->FindOperation(b.operation))
            Debug::LogError(Format("Scene error: {0} has no operation {1}.", cls ? cls->name : "the target", b.operation));
        bindings_.push_back(std::move(b));
    }
    std::vector<Binding> bindings_;
    Event<T> runtime_;
};

// A bar whose handle stands for a position from 0 to 1.
class Scrollbar : public Selectable {
public:
    float size = 0.2f;  // the handle's share of the bar
    ValueChangedEvent<float> onValueChanged;

    float value() const { return value_; }
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    void RemapReferences(const std::function<Object*(Object*)>& map) override;

private:
    float value_ = 0;
};

class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    ValueChangedEvent<float> onValueChanged;

    float value() const { return value_; }
    // Within [minValue, maxValue], rounded when the slider takes whole numbers.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // The value as a share of the range, 0 to 1.
    float normalizedValue() const;
    void RemapReferences(const std::function<Object*(Object*)>& map) override;

private:
    float Fit(float value) const;
    float value_ = 0;
};

class Toggle : public Selectable {
public:
    ValueChangedEvent<bool> onValueChanged;
    // What the picture writes beside the toggle's box. Not an object of the hierarchy.
    std::string caption;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    void RemapReferences(const std::function<Object*(Object*)>& map) override;

private:
    bool isOn_ = false;
};

class InputField : public Selectable {
public:
    ValueChangedEvent<std::string> onValueChanged;

    const std::string& text() const { return text_; }
    void SetText(const std::string& text);
    void SetTextWithoutNotify(const std::string& text) { text_ = text; }
    void RemapReferences(const std::function<Object*(Object*)>& map) override;

private:
    std::string text_;
};

// ---- Pointer events ----

struct PointerEventData {
    glm::vec2 position{0, 0};
    // The finger's id for a touch; -1 for the mouse's left button.
    int pointerId = -1;
};

// Behaviours take pointer events by implementing these beside Behaviour.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};

// An on-screen button of the virtual-axis package: pushes its axis to its value while
// pressed, and lets it back to rest when released or switched off.
class AxisTouchButton : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    std::string axisName = "Horizontal";
    float axisValue = 1;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

protected:
    void OnDisable() override;

private:
    bool pressed_ = false;
};

enum class PointerEvent { Down, Up, Click, BeginDrag, Drag, EndDrag };

class EventSystem {
public:
    // Whether the pointer is over an interface element: the mouse for -1, else the touch
    // of that finger (false when that finger is not on the screen).
    static bool IsPointerOverGameObject(int pointerId = -1);
    // Delivers the event as the toolkit does; returns the object that handled it, or none.
    // An object inactive in the hierarchy gets no pointer events.
    static GameObject* Execute(GameObject& target, PointerEvent event, const PointerEventData& data = {});
    // Whether the object or one of its ancestors has a handler for the event, active or not.
    static bool Handles(const GameObject& target, PointerEvent event);
};

}  // namespace retablo
