#pragma once
// One cell of the map list: the map's name on a background image, a selected flag flipped
// by each pointer-down, and a delete button shown only while the cell is selected.
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"
#include "spatial_map/MapMeta.h"

#include <memory>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::Button;
using retablo::Event;
using retablo::IPointerDownHandler;
using retablo::Image;
using retablo::PointerEventData;
using retablo::Ref;
using retablo::Text;

class MapCellController : public Behaviour, public IPointerDownHandler {
public:
    Ref<Button> DeleteButton;

    // Raised after each pointer-down, once the selection has flipped.
    Event<> PointerDown;
    Event<> Delete;

    bool Selected() const { return selected_; }
    const std::shared_ptr<SpatialMap_SparseSpatialMap::MapMeta>& MapMeta() const { return mapMeta_; }
    Text* text() const { return text_.get(); }
    Image* sprite() const { return sprite_.get(); }

    void SetData(std::shared_ptr<SpatialMap_SparseSpatialMap::MapMeta> meta);
    void OnPointerDown(const PointerEventData& e) override;
    virtual void OnDelete();

protected:
    void Awake() override;

private:
    void Selete();
    void Cancel();

    Ref<Text> text_;
    Ref<Image> sprite_;
    bool selected_ = false;
    std::shared_ptr<SpatialMap_SparseSpatialMap::MapMeta> mapMeta_;
};

}  // namespace SpatialMap_SparseSpatialMap
