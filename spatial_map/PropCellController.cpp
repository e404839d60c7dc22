/*
 * Turns the pointer events of one palette cell into the PointerDown and PointerUp events that
 * others subscribe to, tinting the icon meanwhile.
 */
#include "spatial_map/PropCellController.h"

#include "platform/engine/Registry.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {
constexpr Color kPressed{0.5f, 0.5f, 0.5f, 1};
constexpr Color kReleased{1, 1, 1, 1};
}  // namespace

void PropCellController::SetData(const PropCollection::Templet& templet) {
    templet_ = templet;
    // Icon is optional throughout: without it the cell still keeps its kind and reports the
    // pointer.
    if (Icon) Icon->sprite = templet.Icon;
}

void PropCellController::OnPointerDown(const PointerEventData&) {
    if (Icon) Icon->color = kPressed;
    PointerDown.Invoke();
}

void PropCellController::OnPointerUp(const PointerEventData&) {
    if (Icon) Icon->color = kReleased;
    PointerUp.Invoke();
}

RETABLO_CLASS(PropCellController, Behaviour) {
    c.Field("Icon", &PropCellController::Icon);
    c.Property("Templet", [](const PropCellController& p) { return p.Templet(); });
}

}  // namespace SpatialMap_SparseSpatialMap
