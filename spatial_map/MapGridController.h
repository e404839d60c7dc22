#pragma once
// The map list: one cell per saved description, built from the store each time the list is
// shown and destroyed each time it is hidden. It hands the selected cells' maps, in list
// order, to the view manager after every change, and deletes descriptions.
#include "platform/engine/Engine.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "spatial_map/MapCellController.h"

#include <memory>
#include <string>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::GameObject;
using retablo::GridLayoutGroup;
using retablo::Rect;
using retablo::RectTransform;
using retablo::Ref;

class MapGridController : public Behaviour {
public:
    Ref<GameObject> MapCellTemplate;

    int CellCount() const { return static_cast<int>(cells.size()); }
    const std::vector<Ref<MapCellController>>& Cells() const { return cells; }

    // Deletes every listed description and empties the map cache.
    void ClearAll();

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    void OnCellChange();
    void DeleteCell(MapCellController* cell);
    void AddCell(std::shared_ptr<MapMeta> meta);
    // A description saved while the list is shown: one of a map not listed yet gets a cell.
    void OnSaved(const MapMeta& meta);

    Ref<GridLayoutGroup> layout;
    Ref<RectTransform> rectTransform;
    std::vector<Ref<MapCellController>> cells;
    retablo::Event<const MapMeta&>::Id saved = 0;

public:
    GridLayoutGroup* Layout() const { return layout.get(); }
    RectTransform* Rect() const { return rectTransform.get(); }
};

// The popup texts of the list: what a delete and a clear did and did not remove.
std::string DeletedText();
std::string ClearedText();
std::string NotDeletedText(const std::string& mapName);
std::string NotClearedText(int failed, bool cacheCleared);

}  // namespace SpatialMap_SparseSpatialMap
