#pragma once
// Screen and display sizes in pixels, origin at the lower left.
#include <string>

namespace retablo {

class Screen {
public:
    static int width();
    static int height();
    // The display's native size; the simulated device's screen fills its display.
    static int nativeWidth();
    static int nativeHeight();
    static void SetSize(int width, int height);
};

// The popup message queue: messages shown one after another, each for its own seconds.
class PopupMessages {
public:
    static void Enqueue(const std::string& text, double seconds);
};

}  // namespace retablo
