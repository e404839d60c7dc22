// Scenario commands for the user's hand: touches, the mouse, virtual axes, pointer events
// and the value controls (scrollbars, sliders, toggles, input fields).
#include "app/Scenario.h"

#include "platform/engine/Input.h"
#include "platform/ui/Controls.h"

#include <limits>
#include <stdexcept>

namespace retablo {
namespace {

// X and Y in pixels from word `first` on, or why not.
constexpr double kMostFloat = std::numeric_limits<float>::max();

// Returns an empty text on success and the reason otherwise; out is written once both words have
// passed. The caller must have checked that the words at first and first + 1 exist.
std::string ReadPosition(const ScenarioLine& l, size_t first, glm::vec2& out) {
    double xy[2];
    for (size_t i = 0; i < 2; ++i) {
        const std::string& w = l.arg(first + i);
        // The words are read as doubles but held to float's range, so the casts below cannot
        // overflow. 1e39 is a fine double, yet lies beyond the largest float of about 3.4e38.
        Reading read = ReadNumber(w, -kMostFloat, kMostFloat, xy[i]);
        if (read == Reading::NotANumber) return "\"" + w + "\" is not a position in pixels";
        if (read == Reading::OutOfRange) return "\"" + w + "\" is out of range: " + RangeText(false, -kMostFloat, kMostFloat);
    }
    out = {static_cast<float>(xy[0]), static_cast<float>(xy[1])};
    return "";
}

// ReadKeyword accepts just the words listed here. The usage text and the error message of touch
// repeat them by hand, so a new phase has to be added in all three places.
constexpr Keyword<TouchPhase> kPhases[] = {{"began", TouchPhase::Began},
                                           {"moved", TouchPhase::Moved},
                                           {"stationary", TouchPhase::Stationary},
                                           {"ended", TouchPhase::Ended},
                                           {"canceled", TouchPhase::Canceled}};
constexpr Keyword<Input::MouseAction> kMouseActions[] = {
    {"down", Input::MouseAction::Down}, {"up", Input::MouseAction::Up}, {"move", Input::MouseAction::Move}};
constexpr Keyword<PointerEvent> kPointerEvents[] = {
    {"down", PointerEvent::Down}, {"up", PointerEvent::Up}, {"click", PointerEvent::Click}};
// Kept apart from kPointerEvents although both hold PointerEvent values, so that "pointer begin"
// and "drag click" are refused.
constexpr Keyword<PointerEvent> kDragEvents[] = {
    {"begin", PointerEvent::BeginDrag}, {"move", PointerEvent::Drag}, {"end", PointerEvent::EndDrag}};
constexpr Keyword<bool> kOnOff[] = {{"on", true}, {"off", false}};

// The words are fully checked before the closure is made, so at run time only Input itself can
// still object to the touch.
const bool kTouch = RegisterCommand({"touch", "touch began|moved|stationary|ended|canceled X Y [FINGER] [ui]",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() < 3 || l.argc() > 5) return "touch takes a phase, X and Y, then a finger and ui if wanted";
        TouchPhase phase;
        if (!ReadKeyword(l.arg(0), kPhases, phase))
            return "\"" + l.arg(0) + "\" is not a touch phase (began, moved, stationary, ended, canceled)";
        glm::vec2 at;
        if (auto e = ReadPosition(l, 1, at); !e.empty()) return e;
        long long finger = 0;
        bool ui = false;
        size_t i = 3;
        // A fourth word other than ui has to be the finger. For "touch began 10 20 ui" this block
        // is skipped, the finger stays 0 and i still points at ui for the next check.
        if (i < l.argc() && l.arg(i) != "ui") {
            Reading read = ReadInteger(l.arg(i), 0, std::numeric_limits<int>::max(), finger);
            // A negative number counts as out of range for the reader but is reported as no finger
            // id: -1 gets this message, while 3000000000 gets the one that states the limits.
            if (read == Reading::NotANumber || (read == Reading::OutOfRange && l.arg(i)[0] == '-'))
                return "\"" + l.arg(i) + "\" is not a finger id (a whole number, 0 or more)";
            if (read == Reading::OutOfRange)
                return "\"" + l.arg(i) + "\" is out of range: a finger id from 0 to " +
                       std::to_string(std::numeric_limits<int>::max());
            ++i;
        }
        if (i < l.argc()) {
            if (l.arg(i) != "ui") return "\"" + l.arg(i) + "\" is not ui";
            ui = true;
            ++i;
        }
        // Catches what the word count lets through: "touch began 1 2 ui 3" has five arguments, but
        // ui was already taken as the fourth.
        if (i < l.argc()) return "nothing may follow ui";
        return [phase, at, ui, finger = static_cast<int>(finger)](ScenarioRunner&) {
            try {
                Input::SetTouch(finger, phase, at, ui);
            } catch (const std::invalid_argument& e) {
                // Turns Input's exception into a scenario failure with code 2 and keeps its text
                // as the reason.
                throw ScenarioFailure(2, e.what());
            }
        };
    }});

const bool kMouse = RegisterCommand({"mouse", "mouse down|up|move X Y [ui]",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() < 3 || l.argc() > 4) return "mouse takes an action, X and Y, then ui if wanted";
        Input::MouseAction a;
        if (!ReadKeyword(l.arg(0), kMouseActions, a)) return "\"" + l.arg(0) + "\" is not down, up or move";
        glm::vec2 at;
        if (auto e = ReadPosition(l, 1, at); !e.empty()) return e;
        if (l.argc() == 4 && l.arg(3) != "ui") return "\"" + l.arg(3) + "\" is not ui";
        // The checks above leave three words, or four with the last being ui, so the count alone
        // gives the flag.
        return [a, at, ui = l.argc() == 4](ScenarioRunner&) { Input::SetMouse(a, at, ui); };
    }});

const bool kAxis = RegisterCommand({"axis", "axis NAME VALUE",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() != 2) return "axis takes a name and a value";
        double v;
        if (!ParseNumber(l.arg(1), v)) return "\"" + l.arg(1) + "\" is not a number";
        // Both ends are allowed: -1 and 1 pass, 1.5 is refused here instead of being clamped.
        if (v < -1 || v > 1) return "an axis runs from -1 to 1, not " + l.arg(1);
        return [name = l.arg(0), v = static_cast<float>(v)](ScenarioRunner&) { VirtualInput::SetAxis(name, v); };
    }});

const bool kPointer = RegisterCommand({"pointer", "pointer down|up|click NAME",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() != 2) return "pointer takes an event and an object's name";
        PointerEvent e;
        if (!ReadKeyword(l.arg(0), kPointerEvents, e)) return "\"" + l.arg(0) + "\" is not down, up or click";
        ObjectName name;
        std::string why;
        if (!ObjectName::Read(l.arg(1), name, why)) return why;
        // The choice of object waits until the closure runs, since the scene may differ from what
        // it was when the line was read.
        return [e, name](ScenarioRunner&) {
            // An object that would take the event comes first; one that would not still exists.
            auto usable = [e](GameObject& o) { return o.activeInHierarchy() && EventSystem::Handles(o, e); };
            // The usable test doesn't steer the choice; PickInteractive consults it to decide
            // whether a warning about shared names is due.
            GameObject* g = PickInteractive("pointer", name, [e](GameObject& o) { return EventSystem::Handles(o, e); },
                                            usable);
            // The second pass accepts an object that doesn't handle the event, so the failure
            // below means that no object at all was found by that name.
            if (!g) g = PickInteractive("pointer", name, [](GameObject&) { return true; }, usable);
            if (!g) throw ScenarioFailure(2, "no object named " + name.text() + name.Suggestion());
            EventSystem::Execute(*g, e);
        };
    }});

const bool kDrag = RegisterCommand({"drag", "drag begin|move|end NAME [VALUE]",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() < 2 || l.argc() > 3) return "drag takes begin, move or end, a control's name and maybe a value";
        PointerEvent e;
        if (!ReadKeyword(l.arg(0), kDragEvents, e)) return "\"" + l.arg(0) + "\" is not begin, move or end";
        // Stays 0 when no value is given; setValue, taken from the word count, tells that case
        // from a written 0.
        double v = 0;
        if (l.argc() == 3) {
            Reading read = ReadNumber(l.arg(2), -kMostFloat, kMostFloat, v);
            if (read == Reading::NotANumber) return "\"" + l.arg(2) + "\" is not a number";
            if (read == Reading::OutOfRange)
                return "\"" + l.arg(2) + "\" is out of range: " + RangeText(false, -kMostFloat, kMostFloat);
        }
        ObjectName name;
        std::string why;
        if (!ObjectName::Read(l.arg(1), name, why)) return why;
        return [e, name, setValue = l.argc() == 3, value = static_cast<float>(v)](ScenarioRunner&) {
            auto carries = [](GameObject& o) {
                return o.GetComponent<Scrollbar>() != nullptr || o.GetComponent<Slider>() != nullptr;
            };
            // The second lambda uses the control without a null check because PickInteractive
            // calls it just for an object that carries has accepted, which has a Scrollbar or a
            // Slider.
            GameObject* g = PickInteractive("drag", name, carries, [](GameObject& o) {
                const Selectable* c = o.GetComponent<Scrollbar>();
                return (c ? c : o.GetComponent<Slider>())->workable();
            });
            if (!g) throw ScenarioFailure(2, "no scrollbar or slider named " + name.text() + name.Suggestion(carries));
            auto* bar = g->GetComponent<Scrollbar>();
            // A scrollbar wins when the object has both, and slider is then null. Exactly one of
            // the two pointers is set from here on.
            auto* slider = bar ? nullptr : g->GetComponent<Slider>();
            Selectable& control = bar ? static_cast<Selectable&>(*bar) : *slider;
            // A control that can't be worked makes the command end quietly: no value is set, no
            // event is sent and the scenario doesn't fail.
            if (!control.workable()) return;
            // The value goes in before the event, so "drag move Bar 0.5" calls SetValue(0.5) first
            // and handlers of the drag run after it.
            if (setValue) {
                if (bar) bar->SetValue(value);
                else slider->SetValue(value);
            }
            EventSystem::Execute(*g, e);
        };
    }});

const bool kToggle = RegisterCommand({"toggle", "toggle NAME on|off",
    [](const ScenarioLine& l) -> Checked {
        if (l.argc() != 2) return "toggle takes a name and on or off";
        bool on;
        // The second word is read before the name, so when both are wrong the on or off is what
        // gets reported.
        if (!ReadKeyword(l.arg(1), kOnOff, on)) return "\"" + l.arg(1) + "\" is not on or off";
        ObjectName name;
        std::string why;
        if (!ObjectName::Read(l.arg(0), name, why)) return why;
        return [name, on](ScenarioRunner&) {
            Toggle* t = PickControl<Toggle>("toggle", name);
            if (!t)
                throw ScenarioFailure(2, "no toggle named " + name.text() +
                                             name.Suggestion([](GameObject& o) { return o.GetComponent<Toggle>(); }));
            // A toggle that can't be worked is left as it is without a failure; a missing toggle
            // has already thrown above.
            if (t->workable()) t->SetIsOn(on);
        };
    }});

const bool kType = RegisterCommand({"type", "type NAME TEXT",
    [](const ScenarioLine& l) -> Checked {
        // There is no upper limit on the words, because what follows the name belongs to the text.
        if (l.argc() < 2) return "type takes a name and a text";
        ObjectName name;
        std::string why;
        if (!ObjectName::Read(l.arg(0), name, why)) return why;
        // RestFrom takes the text from the second word on, where arg(1) would give just one word
        // of it.
        return [name, text = l.RestFrom(1)](ScenarioRunner&) {
            InputField* f = PickControl<InputField>("type", name);
            if (!f)
                throw ScenarioFailure(2, "no input field named " + name.text() +
                                             name.Suggestion([](GameObject& o) { return o.GetComponent<InputField>(); }));
            // As with toggle, a field that exists but can't be worked keeps its text and the
            // scenario goes on.
            if (f->workable()) f->SetText(text);
        };
    }});

}  // namespace
}  // namespace retablo
