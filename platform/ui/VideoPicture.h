#pragma once
// A video surface on the interface: the player's current frame, as its clock says.
#include "platform/media/Video.h"
#include "platform/render/Draw2D.h"

namespace retablo {

// Draws the frame the player shows now over the rectangle, decoded from its file. A player
// with no picture to give (not prepared, a clip of no file, a web video) shows a plain
// stand-in: a dark screen with a play mark and the player's progress; a file that cannot
// be decoded is reported once and shows the stand-in too.
void DrawVideoFrame(Painter& painter, const ScreenRect& rect, const VideoPlayer& player);

}  // namespace retablo
