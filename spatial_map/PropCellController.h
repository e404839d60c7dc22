#pragma once
// One cell of the prop palette: shows its kind's icon, grey while pressed, and reports the
// pointer going down on it and coming up again (wherever the pointer is by then: the
// pointer-up goes to the cell that took the pointer-down).
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"
#include "spatial_map/PropCollection.h"

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::Event;
using retablo::IPointerDownHandler;
using retablo::IPointerUpHandler;
using retablo::Image;
using retablo::PointerEventData;
using retablo::Ref;

class PropCellController : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    Ref<Image> Icon;  // scene-set
    Event<> PointerDown;
    Event<> PointerUp;

    const PropCollection::Templet& Templet() const { return templet_; }
    void SetData(const PropCollection::Templet& templet);

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

private:
    PropCollection::Templet templet_;
};

}  // namespace SpatialMap_SparseSpatialMap
