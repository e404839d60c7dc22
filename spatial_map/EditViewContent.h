#pragma once
// The prop tools' part of the SparseSpatialMap scene: the prop kinds, the edit view's
// dragger, palette and controls, and the map dock. The scene's own file calls these while
// it builds.
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"

namespace SpatialMap_SparseSpatialMap {

using retablo::Button;
using retablo::GameObject;

class EditViewController;

// The prop collection with its kinds, in palette order: Cube, Sphere, Cylinder, Capsule and
// VideoScreen. Each kind's root carries a box collider and a mesh; the templates go under
// `templates` (an inactive object).
void BuildPropKinds(GameObject& templates);
// The edit view's tools inside `view`: the edit view's behaviour, the dragger with its drag
// icon, touch-gesture controller and outline, the palette strip, and the controls SaveProps,
// Tips, Delete, FreeMove and VideoPlayable.
EditViewController& BuildPropTools(GameObject& view, GameObject& templates);
// The side panel MapDock and its open button OpenDock, made before the views so that they
// are drawn under every view and its popups; the panel's controller is added by
// BuildMapDock where the scene's behaviours are made, after the views'.
struct MapDockParts {
    GameObject* panel;
    Button* open;
};
MapDockParts BuildMapDockPanel(GameObject& canvas);
void BuildMapDock(const MapDockParts& parts);

}  // namespace SpatialMap_SparseSpatialMap
