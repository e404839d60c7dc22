#pragma once
// How the guide looks: where its canvas puts the menus, the panels and the video, the
// menus' open and closed poses, the icons and captions of its buttons and the pages'
// texts.
#include "platform/engine/Engine.h"

namespace BodyGuide {

using retablo::GameObject;

void LayOut(GameObject& canvas);

}  // namespace BodyGuide
