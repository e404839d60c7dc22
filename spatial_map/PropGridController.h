#pragma once
// The prop palette: a horizontal strip with one cell per prop kind of the collection, made
// on the strip's first frame and wired to the prop dragger (pointer down starts creating a
// prop of the cell's kind, pointer up ends it). The strip widens itself to its content.
//
// With strip height H: cells H x 0.7 square, left padding and spacing p = 0.07 x H cut to a
// whole number toward zero, so n cells need n x (0.7 x H + p) + p.
#include "platform/engine/Engine.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "spatial_map/Dragger.h"
#include "spatial_map/PropCellController.h"

#include <vector>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::GameObject;
using retablo::GridLayoutGroup;
using retablo::RectTransform;
using retablo::Ref;

class PropGridController : public Behaviour {
public:
    Ref<GameObject> PropCellTemplate;  // scene-set
    Ref<Dragger> PropDragger;          // scene-set
    Ref<GridLayoutGroup> layout;
    Ref<RectTransform> rectTransform;
    std::vector<Ref<PropCellController>> cells;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace SpatialMap_SparseSpatialMap
