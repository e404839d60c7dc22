#pragma once
// How the map tool looks: where its canvas puts each view's controls, the popups and the
// palette, and the captions of its buttons and switches.
#include "platform/engine/Engine.h"

namespace SpatialMap_SparseSpatialMap {

using retablo::GameObject;

void LayOut(GameObject& canvas, GameObject& templates);

}  // namespace SpatialMap_SparseSpatialMap
