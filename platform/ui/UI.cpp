/*
 * Carries out what interface controls trigger and registers their classes for access by name. A
 * click goes through Button::Press to ControlEvent::Invoke, which runs the scene's bindings in the
 * order they were added, then the listeners added by code. Bindings find operations by their
 * registered names, so a control can start Animator's Play without knowing that class.
 */
#include "platform/ui/UI.h"

#include "platform/engine/Log.h"

namespace retablo {

// A missing operation is logged but the binding is kept, so Invoke still tries it and logs any
// failure.
void ControlEvent::Bind(Component& target, std::string operation, std::vector<Value> args) {
    const ClassInfo* cls = Registry::Of(target);
    if (!cls || !cls->FindOperation(operation))
        Debug::LogError(Format("Scene error: {0} has no operation {1}.", cls ? cls->name : "the target", operation));
    bindings_.push_back({Ref<Component>(target), std::move(operation), std::move(args)});
}

void ControlEvent::Invoke() const {
    // Loops over a copy, since an operation may bind to this very event and growing bindings_
    // would invalidate the loop.
    auto bindings = bindings_;
    for (auto& b : bindings) {
        // A binding whose target is gone does nothing, as a missing object is skipped.
        if (Component* t = b.target.get()) {
            std::string why;
            if (!InvokeOperation(*t, b.operation, b.args, &why)) Debug::LogError(why);
        }
    }
    runtime_.Invoke();
}

// A target changes only when map returns a component, and otherwise stays as it was. Object
// arguments have no such check and take whatever map returns.
void ControlEvent::RemapReferences(const std::function<Object*(Object*)>& map) {
    for (auto& b : bindings_) {
        if (auto* c = dynamic_cast<Component*>(map(b.target.get()))) b.target = Ref<Component>(c);
        for (auto& a : b.args)
            if (a.kind == Value::Kind::Object) a = Value::Ref(map(a.objectPtr()));
    }
}

void Button::Awake() {
    if (!targetGraphic) targetGraphic = Ref<Image>(GetComponent<Image>());
}

void Button::Press() {
    if (pressable()) onClick.Invoke();
}

void Button::RemapReferences(const std::function<Object*(Object*)>& map) {
    Selectable::RemapReferences(map);
    onClick.RemapReferences(map);
}

// An unknown or repeated state still becomes the current one and counts as a play. Poses whose
// rectangle is gone are skipped.
void Animator::Play(const std::string& state) {
    state_ = state;
    ++plays_;
    for (const Pose& pose : poses)
        if (pose.state == state)
            if (RectTransform* r = pose.target.get()) r->anchoredPosition = pose.anchoredPosition;
}


RETABLO_CLASS(Component, Object) {}

RETABLO_CLASS(Behaviour, Component) {
    c.Property("enabled", [](const Behaviour& b) { return b.enabled(); });
}

RETABLO_CLASS(Image, Component) {
    c.Field("sprite", &Image::sprite);
    c.Field("color", &Image::color);
}

RETABLO_CLASS(Text, Component) {
    c.Field("text", &Text::text);
    c.Field("color", &Text::color);
    c.Field("fontSize", &Text::fontSize);
    c.Property("alignment", [](const Text& t) { return std::string(TextAnchorName(t.alignment)); });
    c.Field("wrap", &Text::wrap);
}

RETABLO_CLASS(Selectable, Behaviour) {
    c.Field("interactable", &Selectable::interactable);
    AddColorBlock(c, &Selectable::colors);
}

RETABLO_CLASS(Button, Selectable) {
    c.Field("caption", &Button::caption);
    c.Field("targetGraphic", &Button::targetGraphic);
    c.Property("color", [](const Button& b) { return b.targetGraphic ? b.targetGraphic->color : Color{}; });
    // Worked out at each read; with the default colours an unworkable button gives (0.78, 0.78,
    // 0.78, 0.5).
    c.Property("tint", [](const Button& b) { return b.colors.Tint(b.workable()); });
}

RETABLO_CLASS(Animator, Behaviour) {
    c.Property("state", [](const Animator& a) { return a.state(); });
    c.Property("plays", [](const Animator& a) { return a.plays(); });
    c.Operation("Play", &Animator::Play);
}

RETABLO_CLASS(ObjectSwitch, Behaviour) {
    c.Field("target", &ObjectSwitch::target);
    c.Operation("SetActive", &ObjectSwitch::SetActive);
}

RETABLO_CLASS(PinchZoom, Behaviour) { c.Field("zoom", &PinchZoom::zoom); }

}  // namespace retablo
