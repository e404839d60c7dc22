#pragma once
// How the launcher looks: where its canvas puts the choosers and the panels, and the
// captions its buttons (which carry no text of their own) show.
#include "platform/engine/Engine.h"

namespace AllSamplesLauncher {

using retablo::GameObject;

void LayOut(GameObject& canvas);

}  // namespace AllSamplesLauncher
