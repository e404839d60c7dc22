/*
 * Keeps the values of the interface's controls within their rules and passes pointer events to the
 * components that handle them. A setter fits the new value, stores it and only then tells its
 * listeners, and only if the stored value changed. A pointer event climbs from the object touched
 * to the nearest one with a handler, and every live handler there gets it. Both the question
 * "would this be handled" and the delivery go through one switch, so they agree on what counts as
 * a handler.
 */
#include "platform/ui/Controls.h"

#include "platform/engine/Input.h"

#include <algorithm>
#include <cmath>

namespace retablo {

// ---- Controls ----

void Scrollbar::SetValue(float value) {
    // The comparison is made after clamping, so pushing a bar at 1 to 1.4 raises no event, and
    // neither does a NaN.
    const float before = value_;
    SetValueWithoutNotify(value);
    if (value_ != before) onValueChanged.Invoke(value_);
}
void Scrollbar::SetValueWithoutNotify(float value) {
    // A value that is not a number keeps the bar where it is.
    if (!std::isnan(value)) value_ = std::clamp(value, 0.f, 1.f);
}
// The base class maps what it holds and the event's references are mapped here; an object
// reference added to this class would need its own line.
void Scrollbar::RemapReferences(const std::function<Object*(Object*)>& map) {
    Selectable::RemapReferences(map);
    onValueChanged.RemapReferences(map);
}

float Slider::Fit(float value) const {
    // The limits are sorted because minValue may be the larger, and clamp requires its low bound
    // not to exceed the high one. With whole numbers from 0 to 10, 3.6 becomes 4.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    value = std::clamp(value, lo, hi);
    return wholeNumbers ? std::round(value) : value;
}
void Slider::SetValue(float value) {
    const float before = value_;
    SetValueWithoutNotify(value);
    if (value_ != before) onValueChanged.Invoke(value_);
}
void Slider::SetValueWithoutNotify(float value) {
    if (!std::isnan(value)) value_ = Fit(value);
}
float Slider::normalizedValue() const {
    // The value is fitted again because the limits are public and can change after it was stored.
    // Equal limits give 0 instead of a division by zero. With reversed limits 10 and 0, a value of
    // 2 gives -8 / -10 = 0.8.
    return maxValue == minValue ? 0.f : (Fit(value_) - minValue) / (maxValue - minValue);
}
void Slider::RemapReferences(const std::function<Object*(Object*)>& map) {
    Selectable::RemapReferences(map);
    onValueChanged.RemapReferences(map);
}

void Toggle::SetIsOn(bool on) {
    // Stopping here when nothing changes also ends the loop when a listener sets the same state
    // back, since the new state is stored before listeners run.
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(isOn_);
}
void Toggle::RemapReferences(const std::function<Object*(Object*)>& map) {
    Selectable::RemapReferences(map);
    onValueChanged.RemapReferences(map);
}

void InputField::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    onValueChanged.Invoke(text_);
}
void InputField::RemapReferences(const std::function<Object*(Object*)>& map) {
    Selectable::RemapReferences(map);
    onValueChanged.RemapReferences(map);
}

void AxisTouchButton::OnPointerDown(const PointerEventData&) {
    pressed_ = true;
    VirtualInput::SetAxis(axisName, axisValue);
}
void AxisTouchButton::OnPointerUp(const PointerEventData&) {
    // Only the button that was pressed lets the axis go. Two buttons may share one axis with -1
    // and 1, and releasing or disabling the idle one must not zero what the other holds.
    if (!pressed_) return;
    pressed_ = false;
    VirtualInput::SetAxis(axisName, 0);
}
// A button hidden while held may get no release event, so it lets go here; otherwise the axis
// would keep its value.
void AxisTouchButton::OnDisable() { OnPointerUp({}); }

// ---- Pointer events ----

bool EventSystem::IsPointerOverGameObject(int pointerId) {
    // -1 stands for the mouse and any other id for a finger; an id with no current touch gives
    // false.
    if (pointerId == -1) return Input::mouseOverInterface();
    const Touch* t = Input::FindTouch(pointerId);
    return t && t->overInterface;
}

namespace {

// A component that is not a Behaviour has no enabled state to check and counts as live.
bool Live(Component& c) {
    auto* b = dynamic_cast<Behaviour*>(&c);
    return !b || b->isActiveAndEnabled();
}

// Calls the handler of that event on the component; false when it has none.
bool Deliver(Component& c, PointerEvent event, const PointerEventData& data, bool call) {
    auto send = [&](auto* handler, auto fn) {
        if (!handler) return false;
        if (call) (handler->*fn)(data);
        return true;
    };
    switch (event) {
        case PointerEvent::Down: return send(dynamic_cast<IPointerDownHandler*>(&c), &IPointerDownHandler::OnPointerDown);
        case PointerEvent::Up: return send(dynamic_cast<IPointerUpHandler*>(&c), &IPointerUpHandler::OnPointerUp);
        case PointerEvent::Click:
            // A Button takes the click through Press, ahead of the click interface, and counts as
            // its handler whatever Press then does.
            if (auto* button = dynamic_cast<Button*>(&c)) {
                if (call) button->Press();
                return true;
            }
            return send(dynamic_cast<IPointerClickHandler*>(&c), &IPointerClickHandler::OnPointerClick);
        case PointerEvent::BeginDrag: return send(dynamic_cast<IBeginDragHandler*>(&c), &IBeginDragHandler::OnBeginDrag);
        case PointerEvent::Drag: return send(dynamic_cast<IDragHandler*>(&c), &IDragHandler::OnDrag);
        case PointerEvent::EndDrag: return send(dynamic_cast<IEndDragHandler*>(&c), &IEndDragHandler::OnEndDrag);
    }
    return false;
}

const GameObject* HandlerOf(const GameObject& target, PointerEvent event, bool live) {
    // Checking the target once is enough: an object active in the hierarchy has active parents. In
    // live mode a disabled handler is passed over and the search goes on upwards.
    if (live && !target.activeInHierarchy()) return nullptr;
    for (const GameObject* g = &target; g; g = g->parent())
        for (auto& c : g->components())
            if ((!live || Live(*c)) && Deliver(*c, event, {}, false)) return g;
    return nullptr;
}

}  // namespace

bool EventSystem::Handles(const GameObject& target, PointerEvent event) {
    // Asks without the live test, so a disabled or hidden handler still counts here though Execute
    // would skip it.
    return HandlerOf(target, event, false) != nullptr;
}

GameObject* EventSystem::Execute(GameObject& target, PointerEvent event, const PointerEventData& data) {
    auto* g = const_cast<GameObject*>(HandlerOf(target, event, true));
    if (!g) return nullptr;
    // Handlers may change the object's components; each is checked again before its turn.
    std::vector<Ref<Component>> handlers;
    for (auto& c : g->components()) handlers.emplace_back(c.get());
    for (auto& r : handlers)
        if (Component* c = r.get(); c && Live(*c)) Deliver(*c, event, data, true);
    return g;
}

RETABLO_CLASS(Scrollbar, Selectable) {
    // Only a getter is given for the value; changes go through SetValue, which clamps and
    // notifies. The other controls below follow the same pattern.
    c.Property("value", [](const Scrollbar& s) { return s.value(); });
    c.Field("size", &Scrollbar::size);
    c.Operation("SetValue", &Scrollbar::SetValue);
}

RETABLO_CLASS(Slider, Selectable) {
    c.Property("value", [](const Slider& s) { return s.value(); });
    c.Field("minValue", &Slider::minValue);
    c.Field("maxValue", &Slider::maxValue);
    c.Field("wholeNumbers", &Slider::wholeNumbers);
    c.Property("normalizedValue", [](const Slider& s) { return s.normalizedValue(); });
    c.Operation("SetValue", &Slider::SetValue);
}

RETABLO_CLASS(AxisTouchButton, Behaviour) {
    c.Field("axisName", &AxisTouchButton::axisName);
    c.Field("axisValue", &AxisTouchButton::axisValue);
}

RETABLO_CLASS(Toggle, Selectable) {
    c.Property("isOn", [](const Toggle& t) { return t.isOn(); });
    c.Field("caption", &Toggle::caption);
    c.Operation("SetIsOn", &Toggle::SetIsOn);
}

RETABLO_CLASS(InputField, Selectable) {
    c.Property("text", [](const InputField& f) { return f.text(); });
    c.Operation("SetText", &InputField::SetText);
}

}  // namespace retablo
