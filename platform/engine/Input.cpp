/*
 * Holds the touches, mouse and named axes that game code reads and a feeder sets. Touch and mouse
 * calls first bring the shared state to the right frame: a read to the current one, a change to
 * the next. Moving to a later frame ends one-frame facts such as a press or a finished touch. Axes
 * stand outside this and keep their value until set again or reset.
 */
#include "platform/engine/Input.h"

#include "platform/engine/Application.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Time.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace retablo {
namespace {

// `held` lasts from press to release; `down` and `up` last for a single frame.
struct Mouse {
    glm::vec2 position{0, 0};
    bool held = false, down = false, up = false, overInterface = false;
};

struct Finger {
    Touch touch;
    bool fresh = false;  // changed since the last frame, which has not seen it yet
};
// The state is that of one frame, `frame`. Changes given between frames are for the next
// one; the first read or change that belongs to a later frame ages the state once, which is
// all the aging any number of quiet frames needs.
struct State {
    long frame = 0;
    std::vector<Finger> touches;
    Mouse mouse;
    std::map<std::string, float, std::less<>> axes;
};
State& S() {
    static State s;
    return s;
}

bool Gone(const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }

// A finished touch stays readable for the frame that reports it and is removed here; the others
// stand still until changed again.
void Age() {
    auto& t = S().touches;
    std::erase_if(t, [](const Finger& f) { return Gone(f.touch); });
    for (auto& f : t) {
        f.touch.phase = TouchPhase::Stationary;
        f.touch.deltaPosition = {0, 0};
        f.fresh = false;
    }
    S().mouse.down = S().mouse.up = false;
}

void SyncTo(long frame) {
    if (S().frame < frame) {
        Age();
        S().frame = frame;
    }
}
// Reads happen during a frame (or between frames, where they see what was given for the
// next one); changes happen between frames.
void SyncForRead() { SyncTo(Time::frameCount()); }
// A change given after frame 5 moves the state to 6. Reads before frame 6 and during it then leave
// the state alone, and the first read in frame 7 ages it.
void SyncForChange() { SyncTo(Time::frameCount() + 1); }

Finger* Find(int fingerId) {
    for (auto& f : S().touches)
        if (f.touch.fingerId == fingerId) return &f;
    return nullptr;
}

// Indexed by the value of TouchPhase, so the order has to match that enum.
constexpr const char* kPast[] = {"began", "moved", "stood still", "ended", "was cancelled"};

const bool kInputResets = RegisterReset(Service::Input, &Input::Reset);

}  // namespace

int Input::touchCount() {
    SyncForRead();
    return static_cast<int>(S().touches.size());
}

Touch Input::GetTouch(int index) {
    SyncForRead();
    if (index < 0 || index >= static_cast<int>(S().touches.size()))
        throw std::out_of_range("no touch " + std::to_string(index) + " of " + std::to_string(S().touches.size()));
    return S().touches[static_cast<size_t>(index)].touch;
}

// The pointer leads into the touch list, so use it before the next change or frame; null means no
// such finger.
const Touch* Input::FindTouch(int fingerId) {
    SyncForRead();
    const Finger* f = Find(fingerId);
    return f ? &f->touch : nullptr;
}

bool Input::GetMouseButton(int button) {
    SyncForRead();
    return button == 0 && S().mouse.held;
}
bool Input::GetMouseButtonDown(int button) {
    SyncForRead();
    return button == 0 && S().mouse.down;
}
bool Input::GetMouseButtonUp(int button) {
    SyncForRead();
    return button == 0 && S().mouse.up;
}
glm::vec3 Input::mousePosition() {
    SyncForRead();
    return {S().mouse.position, 0};
}
bool Input::mouseOverInterface() {
    SyncForRead();
    return S().mouse.overInterface;
}

void Input::SetTouch(int fingerId, TouchPhase phase, glm::vec2 position, bool overInterface) {
    SyncForChange();
    Finger* f = Find(fingerId);
    const std::string finger = "finger " + std::to_string(fingerId);
    if (phase == TouchPhase::Began) {
        if (f && !Gone(f->touch)) throw std::invalid_argument(finger + " is already on the screen");
    } else if (!f || Gone(f->touch)) {
        throw std::invalid_argument(finger + " is not on the screen: its touch must begin first");
    }
    // A frame shows one phase per finger, so a second change before it would hide the first: a tap
    // needs a frame between Began and Ended. Only repeated moves may be merged. The checks come
    // before any write to the touch.
    if (f && f->fresh && !(phase == TouchPhase::Moved && f->touch.phase == TouchPhase::Moved))
        throw std::invalid_argument(finger + " " + kPast[static_cast<int>(f->touch.phase)] +
                                    " since the last frame: run a frame before its next phase");
    if (!f) f = &S().touches.emplace_back();
    Touch& t = f->touch;
    if (phase == TouchPhase::Began) {
        t.fingerId = fingerId;
        t.deltaPosition = {0, 0};
    } else {
        // Adds up merged moves: from x 10 to 14 and then 20 gives 4 + 6 = 10. It needs the old
        // position, so that is replaced afterwards.
        t.deltaPosition += position - t.position;
    }
    t.position = position;
    t.phase = phase;
    t.overInterface = overInterface;
    f->fresh = true;
}

void Input::SetMouse(MouseAction action, glm::vec2 position, bool overInterface) {
    SyncForChange();
    Mouse& m = S().mouse;
    if (action == MouseAction::Down) {
        m.down = !m.held;
        m.held = true;
    } else if (action == MouseAction::Up) {
        // A release counts only if the button was held. Down and Up given before the same frame
        // leave both flags set and `held` false.
        m.up = m.held;
        m.held = false;
    }
    m.position = position;
    m.overInterface = overInterface;
}

void Input::Reset() { S() = State{}; }

// An axis that was never set reads as 0.
float VirtualInput::GetAxis(std::string_view name) {
    auto it = S().axes.find(name);
    return it == S().axes.end() ? 0.f : it->second;
}

void VirtualInput::SetAxis(const std::string& name, float value) { S().axes[name] = value; }

}  // namespace retablo
