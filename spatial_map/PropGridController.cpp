/*
 * Fills the palette strip with one clone of the cell template per prop kind and keeps the strip
 * wide enough for them. Start sizes the grid from the strip's height, then reads the collection
 * once, so the collection must have woken by then and kinds added later get no cell. Update works
 * out the needed width on each frame from the padding and cell size that Start stored.
 */
#include "spatial_map/PropGridController.h"

#include "platform/engine/Registry.h"
#include "spatial_map/PropCollection.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {
constexpr float kCellShare = 0.7f;     // of the strip's height
constexpr float kPaddingShare = 0.1f;  // of a cell's side
}  // namespace

void PropGridController::Start() {
    layout = Ref<GridLayoutGroup>(GetComponent<GridLayoutGroup>());
    rectTransform = Ref<RectTransform>(GetComponent<RectTransform>());
    if (!layout || !rectTransform) return;
    const float h = rectTransform->rect().height * kCellShare;
    // With a strip 120 high, h is 84 and p is 8, cut from 8.4.
    const int p = static_cast<int>(h * kPaddingShare);
    layout->padding.left = p;
    layout->cellSize = {h, h};
    layout->spacing = {static_cast<float>(p), static_cast<float>(p)};

    const PropCollection* collection = PropCollection::Instance.get();
    if (!collection || !PropCellTemplate) return;
    for (const PropCollection::Templet& templet : collection->Templets) {
        GameObject& clone = GameObject::Instantiate(*PropCellTemplate, &gameObject());
        PropCellController* cell = clone.GetComponent<PropCellController>();
        // A clone without the controller stays a child of the strip, so it still counts towards
        // the width in Update.
        if (!cell) continue;
        cell->SetData(templet);
        // The cells' presses serve the dragger, and end with it.
        if (Dragger* dragger = PropDragger.get()) {
            cell->PointerDown.Add(*dragger, [dragger, cell] { dragger->StartCreate(cell); });
            cell->PointerUp.Add(*dragger, [dragger] { dragger->StopCreate(); });
        }
        cells.emplace_back(cell);
    }
}

void PropGridController::Update() {
    if (!layout || !rectTransform) return;
    const float left = static_cast<float>(layout->padding.left);
    // Five children with cells of 84 and padding 8 need 5 x 92 + 8 = 468, so a strip 400 wide is
    // 68 short.
    const float excess = (layout->cellSize.x + left) * static_cast<float>(gameObject().transform().childCount()) + left -
                         rectTransform->rect().width;
    if (excess > 0) rectTransform->SetOffsetMax({excess, rectTransform->offsetMax().y});
}

RETABLO_CLASS(PropGridController, Behaviour) {
    c.Field("PropCellTemplate", &PropGridController::PropCellTemplate);
    c.Field("PropDragger", &PropGridController::PropDragger);
    c.Field("layout", &PropGridController::layout);
    c.Field("rectTransform", &PropGridController::rectTransform);
    c.Field("cells", &PropGridController::cells);
}

}  // namespace SpatialMap_SparseSpatialMap
