#pragma once
// Canvases: the interface drawn over the screen's picture.
//
// Every active root object with an enabled Canvas is drawn over the camera's frame, lower
// sortingOrder first (ties in hierarchy order), each object before its children, children
// in order. An object is drawn in its rectangle: its RectTransform's, hung from the nearest
// rectangle above it (or the screen); an object without one draws nothing of its own, and
// its children hang from the rectangle above. An object whose transform has been moved
// (a grid's cells, a dragged icon, the guide's video screen) has its pivot there, from its
// parent's pivot, rather than where its anchors put it; its local scale scales its size.
// An object with a rectangle and a rotation is drawn turned about its pivot, children and
// all, as the rotation looks from in front of the screen (a tilt foreshortens it); its
// rectangle as ScreenRectOf gives it, and what takes taps, stays upright.
//
// What each object shows, in this order:
//   - an Image: its sprite (`Sprites/<sprite name>.png` in the streaming-assets folder, a
//     plain rectangle of its colour while there is no such picture) times its colour, times
//     the state tint of a Button or Toggle on the object;
//   - a RawImage: its texture times its colour; with a VideoPlayer on the object and no
//     texture, the video's current frame;
//   - a video surface (a VideoPlayer on an object with a rectangle and no image);
//   - a Slider, Scrollbar or Toggle (enabled): its track, fill and handle, or its box;
//   - an InputField: its box and text;
//   - a Text: its backdrop while it has text, then its text as it says (size, alignment,
//     wrapping, colour);
//   - a Button's caption, centred and shrunk to fit.
// Children of a ScrollRect's object are clipped to its rectangle. The popup message shown
// now is drawn last, over everything.
#include "platform/engine/Engine.h"
#include "platform/render/Draw2D.h"

#include <optional>

namespace retablo {

class Canvas : public Behaviour {
public:
    int sortingOrder = 0;
};

// The rectangle the object is drawn in, on the screen, or none when it has none of its own.
std::optional<ScreenRect> ScreenRectOf(const GameObject& object);
// Draws every active canvas over the picture, then the popup shown now.
void DrawInterface(Texture& screen);

}  // namespace retablo
