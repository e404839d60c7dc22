/*
 * Shows a map's name in a list cell and switches the cell between two looks. Each press calls
 * Selete or Cancel, which swap blue and white between background and label; what a press or a
 * delete means for the list is left to the listeners of the two events.
 */
#include "spatial_map/MapCellController.h"

#include "platform/engine/Registry.h"
#include "spatial_map/MapSession.h"  // how descriptions read as values

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

// The cells' blue: 0.99 in blue, a shade apart from the Create button's 0.988.
constexpr Color kCellBlue{0.2f, 0.58f, 0.99f, 1};
constexpr Color kWhite{1, 1, 1, 1};

}  // namespace

// The label and image must be looked up before Cancel, which colours them and puts the cell in its
// unselected state.
void MapCellController::Awake() {
    // The first active label of the cell's hierarchy shows the name.
    text_ = Ref<Text>(gameObject().GetComponentInChildren<Text>());
    sprite_ = Ref<Image>(GetComponent<Image>());
    Cancel();
}

// Awake must have run for the name to appear, because the label is found there. A null description
// is stored but leaves the old name showing.
void MapCellController::SetData(std::shared_ptr<SpatialMap_SparseSpatialMap::MapMeta> meta) {
    mapMeta_ = std::move(meta);
    if (text_ && mapMeta_) text_->text = mapMeta_->Map.Name;
}

void MapCellController::OnPointerDown(const PointerEventData&) {
    if (selected_)
        Cancel();
    else
        Selete();
    PointerDown.Invoke();
}

void MapCellController::OnDelete() { Delete.Invoke(); }

// Selete and Cancel set the same four things to opposite values; anything added to one needs its
// counterpart in the other, or it would outlast the selection.
void MapCellController::Selete() {
    if (sprite_) sprite_->color = kCellBlue;
    if (text_) text_->color = kWhite;
    if (DeleteButton) DeleteButton->gameObject().SetActive(true);
    selected_ = true;
}

void MapCellController::Cancel() {
    if (sprite_) sprite_->color = kWhite;
    if (text_) text_->color = kCellBlue;
    if (DeleteButton) DeleteButton->gameObject().SetActive(false);
    selected_ = false;
}

RETABLO_CLASS(MapCellController, Behaviour) {
    c.Field("DeleteButton", &MapCellController::DeleteButton);
    c.Property("text", [](const MapCellController& m) { return Ref<Text>(m.text()); });
    c.Property("sprite", [](const MapCellController& m) { return Ref<Image>(m.sprite()); });
    c.Property("Selected", [](const MapCellController& m) { return m.Selected(); });
    c.Property("MapMeta", [](const MapCellController& m) { return m.MapMeta(); });
    c.Operation("OnDelete", &MapCellController::OnDelete);
}

}  // namespace SpatialMap_SparseSpatialMap
