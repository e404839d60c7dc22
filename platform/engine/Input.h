#pragma once
// Touch, mouse and virtual-axis input.
//
// Input given between frames is what the next frame sees. A finger takes one phase a frame,
// so that every phase given is seen: between two frames it may move several times (the
// frame sees the last position and the whole movement), but not, say, begin and move. From
// one frame to the next a touch that began or moved stays on the screen as stationary, with
// no movement, until it ends or is cancelled; an ended or cancelled touch is gone in the
// frame after the one that saw it end. The mouse's press and release likewise last one
// frame each, and both are seen when given between the same two frames. Positions are in
// pixels, origin at the lower left.
//
// A touch or the mouse may be marked as over a user-interface element, which is what the
// pointer-over-element test (EventSystem, platform/ui/Controls.h) reports.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <string_view>

namespace retablo {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0, 0};
    // Movement since the frame before; none for a touch that began or stands still.
    glm::vec2 deltaPosition{0, 0};
    TouchPhase phase = TouchPhase::Began;
    bool overInterface = false;
};

class Input {
public:
    // Touches on the screen in the order their fingers came down.
    static int touchCount();
    // Throws std::out_of_range for an index outside [0, touchCount()).
    static Touch GetTouch(int index);
    // The touch of that finger, if it is on the screen.
    static const Touch* FindTouch(int fingerId);

    // Button 0 is the left button, the only one simulated.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static glm::vec3 mousePosition();
    static bool mouseOverInterface();

    // What stands for the user's hand. A finger's touch must begin before it moves, stands
    // still or ends: these throw std::invalid_argument for a finger that is not on the
    // screen, a began for a finger already on it, and a second phase for a finger before a
    // frame has seen its first.
    static void SetTouch(int fingerId, TouchPhase phase, glm::vec2 position, bool overInterface = false);
    enum class MouseAction { Down, Up, Move };
    static void SetMouse(MouseAction action, glm::vec2 position, bool overInterface = false);

    // Back to no touches, the mouse up at the origin and every axis at rest.
    static void Reset();
};

// The virtual-axis input package: on-screen controls push named axes, behaviours read them.
// An axis reads 0 at rest and until something sets it.
class VirtualInput {
public:
    static float GetAxis(std::string_view name);
    // Kept until changed.
    static void SetAxis(const std::string& name, float value);
};

}  // namespace retablo
