// Scenario commands for the user's hand: touches, the mouse, virtual axes, pointer events
// and the value controls (scrollbars, sliders, toggles, input fields).
#include "app/Scenario.h"

#include "platform/ui/Controls.h"
#include "platform/input/Input.h"

#include <stdexcept>

namespace retablo {
namespace {

std::string Position(const ScenarioLine& l, size_t first) {
    for (size_t i = first; i < first + 2; ++i) {
        double d;
        if (!ParseNumber(l.arg(i), d)) return "\"" + l.arg(i) + "\" is not a position in pixels";
    }
    return "";
}

glm::vec2 PositionOf(const ScenarioLine& l, size_t first) {
    double x = 0, y = 0;
    ParseNumber(l.arg(first), x);
    ParseNumber(l.arg(first + 1), y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

bool ParsePhase(const std::string& w, TouchPhase& phase) {
    static const std::pair<const char*, TouchPhase> phases[] = {
        {"began", TouchPhase::Began}, {"moved", TouchPhase::Moved}, {"stationary", TouchPhase::Stationary},
        {"ended", TouchPhase::Ended}, {"canceled", TouchPhase::Canceled}};
    for (auto& [name, p] : phases)
        if (w == name) {
            phase = p;
            return true;
        }
    return false;
}

struct TouchWords {
    TouchPhase phase = TouchPhase::Began;
    long finger = 0;
    bool ui = false;
};

std::string ParseTouch(const ScenarioLine& l, TouchWords& t) {
    if (l.argc() < 3 || l.argc() > 5) return "touch takes a phase, X and Y, then a finger and ui if wanted";
    if (!ParsePhase(l.arg(0), t.phase))
        return "\"" + l.arg(0) + "\" is not a touch phase (began, moved, stationary, ended, canceled)";
    if (auto e = Position(l, 1); !e.empty()) return e;
    size_t i = 3;
    if (i < l.argc() && l.arg(i) != "ui") {
        if (!ParseInteger(l.arg(i), t.finger) || t.finger < 0)
            return "\"" + l.arg(i) + "\" is not a finger id (a whole number, 0 or more)";
        ++i;
    }
    if (i < l.argc()) {
        if (l.arg(i) != "ui") return "\"" + l.arg(i) + "\" is not ui";
        t.ui = true;
        ++i;
    }
    if (i < l.argc()) return "nothing may follow ui";
    return "";
}

const bool kTouch = RegisterCommand({"touch", "touch began|moved|stationary|ended|canceled X Y [FINGER] [ui]",
    [](const ScenarioLine& l) {
        TouchWords t;
        return ParseTouch(l, t);
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        TouchWords t;
        ParseTouch(l, t);
        try {
            Input::SetTouch(static_cast<int>(t.finger), t.phase, PositionOf(l, 1), t.ui);
        } catch (const std::invalid_argument& e) {
            throw ScenarioFailure(2, e.what());
        }
    }});

bool ParseMouse(const std::string& w, Input::MouseAction& a) {
    if (w == "down") a = Input::MouseAction::Down;
    else if (w == "up") a = Input::MouseAction::Up;
    else if (w == "move") a = Input::MouseAction::Move;
    else return false;
    return true;
}

const bool kMouse = RegisterCommand({"mouse", "mouse down|up|move X Y [ui]",
    [](const ScenarioLine& l) -> std::string {
        if (l.argc() < 3 || l.argc() > 4) return "mouse takes an action, X and Y, then ui if wanted";
        Input::MouseAction a;
        if (!ParseMouse(l.arg(0), a)) return "\"" + l.arg(0) + "\" is not down, up or move";
        if (auto e = Position(l, 1); !e.empty()) return e;
        if (l.argc() == 4 && l.arg(3) != "ui") return "\"" + l.arg(3) + "\" is not ui";
        return "";
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        Input::MouseAction a = Input::MouseAction::Move;
        ParseMouse(l.arg(0), a);
        Input::SetMouse(a, PositionOf(l, 1), l.argc() == 4);
    }});

const bool kAxis = RegisterCommand({"axis", "axis NAME VALUE",
    [](const ScenarioLine& l) -> std::string {
        if (l.argc() != 2) return "axis takes a name and a value";
        double v;
        if (!ParseNumber(l.arg(1), v)) return "\"" + l.arg(1) + "\" is not a number";
        if (v < -1 || v > 1) return "an axis runs from -1 to 1, not " + l.arg(1);
        return "";
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        double v = 0;
        ParseNumber(l.arg(1), v);
        VirtualInput::SetAxis(l.arg(0), static_cast<float>(v));
    }});

bool ParsePointer(const std::string& w, PointerEvent& e) {
    if (w == "down") e = PointerEvent::Down;
    else if (w == "up") e = PointerEvent::Up;
    else if (w == "click") e = PointerEvent::Click;
    else return false;
    return true;
}

const bool kPointer = RegisterCommand({"pointer", "pointer down|up|click NAME",
    [](const ScenarioLine& l) -> std::string {
        if (l.argc() != 2) return "pointer takes an event and an object's name";
        PointerEvent e;
        if (!ParsePointer(l.arg(0), e)) return "\"" + l.arg(0) + "\" is not down, up or click";
        return "";
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        PointerEvent e = PointerEvent::Click;
        ParsePointer(l.arg(0), e);
        // An object that would take the event comes first; one that would not still exists.
        GameObject* g = FindFirst(l.arg(1), [e](GameObject& o) { return EventSystem::Handles(o, e); });
        if (!g) g = FindFirst(l.arg(1), [](GameObject&) { return true; });
        if (!g) throw ScenarioFailure(2, "no object named " + l.arg(1));
        EventSystem::Execute(*g, e);
    }});

bool ParseDrag(const std::string& w, PointerEvent& e) {
    if (w == "begin") e = PointerEvent::BeginDrag;
    else if (w == "move") e = PointerEvent::Drag;
    else if (w == "end") e = PointerEvent::EndDrag;
    else return false;
    return true;
}

const bool kDrag = RegisterCommand({"drag", "drag begin|move|end NAME [VALUE]",
    [](const ScenarioLine& l) -> std::string {
        if (l.argc() < 2 || l.argc() > 3) return "drag takes begin, move or end, a control's name and maybe a value";
        PointerEvent e;
        if (!ParseDrag(l.arg(0), e)) return "\"" + l.arg(0) + "\" is not begin, move or end";
        double v;
        if (l.argc() == 3 && !ParseNumber(l.arg(2), v)) return "\"" + l.arg(2) + "\" is not a number";
        return "";
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        PointerEvent e = PointerEvent::Drag;
        ParseDrag(l.arg(0), e);
        GameObject* g = FindFirst(l.arg(1), [](GameObject& o) {
            return o.GetComponent<Scrollbar>() != nullptr || o.GetComponent<Slider>() != nullptr;
        });
        if (!g) throw ScenarioFailure(2, "no scrollbar or slider named " + l.arg(1));
        auto* bar = g->GetComponent<Scrollbar>();
        auto* slider = bar ? nullptr : g->GetComponent<Slider>();
        Selectable& control = bar ? static_cast<Selectable&>(*bar) : *slider;
        if (!control.workable()) return;
        if (l.argc() == 3) {
            double v = 0;
            ParseNumber(l.arg(2), v);
            if (bar) bar->SetValue(static_cast<float>(v));
            else slider->SetValue(static_cast<float>(v));
        }
        EventSystem::Execute(*g, e);
    }});

const bool kToggle = RegisterCommand({"toggle", "toggle NAME on|off",
    [](const ScenarioLine& l) -> std::string {
        if (l.argc() != 2) return "toggle takes a name and on or off";
        if (l.arg(1) != "on" && l.arg(1) != "off") return "\"" + l.arg(1) + "\" is not on or off";
        return "";
    },
    [](ScenarioRunner&, const ScenarioLine& l) {
        Toggle* t = FindControl<Toggle>(l.arg(0));
        if (!t) throw ScenarioFailure(2, "no toggle named " + l.arg(0));
        if (t->workable()) t->SetIsOn(l.arg(1) == "on");
    }});

const bool kType = RegisterCommand({"type", "type NAME TEXT",
    [](const ScenarioLine& l) { return l.argc() < 2 ? std::string("type takes a name and a text") : std::string(); },
    [](ScenarioRunner&, const ScenarioLine& l) {
        InputField* f = FindControl<InputField>(l.arg(0));
        if (!f) throw ScenarioFailure(2, "no input field named " + l.arg(0));
        if (f->workable()) f->SetText(l.RestFrom(1));
    }});

}  // namespace
}  // namespace retablo
