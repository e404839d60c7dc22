#pragma once
// A video surface on the interface: the player's current frame, as its clock says.
#include "platform/media/Video.h"
#include "platform/render/Draw2D.h"

namespace retablo {

// Draws the frame the player shows now over the rectangle. Until a picture of the frame
// can be had, a plain stand-in: a dark screen with a play mark and the player's progress.
void DrawVideoFrame(Painter& painter, const ScreenRect& rect, const VideoPlayer& player);

}  // namespace retablo
