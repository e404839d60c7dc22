/*
 * Shows the stored map descriptions as a column of cells and carries out deletes on them. Enabling
 * the list reads the store and makes a cell for each description, and a save made while it is
 * shown can add one more. Pointer-downs, deletes and clears all end in OnCellChange, which
 * rebuilds the selection from the cells and passes it to the view manager. Disabling unsubscribes
 * and destroys the cells, so the next enabling starts from an empty list.
 */
#include "spatial_map/MapGridController.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "spatial_map/MapMetaManager.h"
#include "spatial_map/MapSession.h"
#include "platform/engine/Log.h"
#include "spatial_map/ViewManager.h"

#include <algorithm>
#include <cmath>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

constexpr double kPopupSeconds = 5;
constexpr const char* kNewline = "\n";

// The separator goes in only once there is text before it, so "a" and "b" give two lines with no
// newline at either end.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (auto& l : lines) {
        if (!out.empty()) out += kNewline;
        out += l;
    }
    return out;
}

// Empties the AR layer's local cache of downloaded maps; false, logging why, when it could not.
bool ClearMapCache() {
    // An exception is turned into a result here so that ClearAll can still update the selection
    // and tell the user what was kept.
    try {
        MapSession::ClearCache();
        return true;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("Map cache not cleared: ") + e.what());
        return false;
    }
}

}  // namespace

std::string DeletedText() {
    return Lines({"DELETED: {(Sample) Meta Data}", "NOT DELETED: {Map Cache, Map on Server}",
                  "Use recycle bin button to delete map cache", "Use web develop center to manage maps on server"});
}

std::string ClearedText() {
    return Lines({"DELETED: {(Sample) Meta Data, Map Cache}", "NOT DELETED: {Map on Server}",
                  "Use web develop center to manage maps on server"});
}

// Said in place of the above when the store could not remove a description: its file is
// still there, and the list will show it again.
std::string NotDeletedText(const std::string& mapName) {
    return Lines({"NOT DELETED: {(Sample) Meta Data} of " + mapName, "See the log for why"});
}

// Sorts each item into the deleted or the kept list. With failed = 2 and the cache cleared,
// DELETED holds "Map Cache" and NOT DELETED holds "(Sample) Meta Data of 2 maps, Map on Server".
// With failed = 0 and the cache kept, DELETED holds "(Sample) Meta Data" and NOT DELETED holds
// "Map Cache, Map on Server".
std::string NotClearedText(int failed, bool cacheCleared) {
    std::string deleted = failed == 0 ? "(Sample) Meta Data" : "";
    std::string kept = failed > 0 ? "(Sample) Meta Data of " + std::to_string(failed) + (failed == 1 ? " map" : " maps") : "";
    auto add = [](std::string& list, const char* item) { list += (list.empty() ? "" : ", ") + std::string(item); };
    add(cacheCleared ? deleted : kept, "Map Cache");
    add(kept, "Map on Server");
    return Lines({"DELETED: {" + deleted + "}", "NOT DELETED: {" + kept + "}", "See the log for why"});
}

void MapGridController::OnEnable() {
    std::vector<std::shared_ptr<MapMeta>> metas = MapMetaManager::LoadAll();
    cells.reserve(metas.size());
    for (auto& meta : metas) {
        if (!MapCellTemplate) break;
        AddCell(std::move(meta));
    }
    // An upload may end while the list is shown (the user went back to it meanwhile): its map
    // is listed when its description is written, not only at the next showing.
    saved = MapMetaManager::Saved().Add(*this, [this](const MapMeta& meta) { OnSaved(meta); });
}

void MapGridController::AddCell(std::shared_ptr<MapMeta> meta) {
    GameObject& clone = GameObject::Instantiate(*MapCellTemplate, &gameObject());
    clone.SetActive(true);
    auto* cell = clone.GetComponent<MapCellController>();
    if (!cell) return;
    cell->SetData(std::move(meta));
    cell->PointerDown.Add(*this, [this] { OnCellChange(); });
    // DeleteCell looks this raw pointer up among the listed cells before using it, so a repeated
    // Delete from a cell already taken off the list does nothing.
    cell->Delete.Add(*this, [this, cell] { DeleteCell(cell); });
    cells.emplace_back(cell);
}

// Maps are matched by ID, so saving a listed map again adds no second cell. A cell waiting to be
// destroyed does not count as listing its map.
void MapGridController::OnSaved(const MapMeta& meta) {
    if (!MapCellTemplate) return;
    for (const auto& cell : cells)
        if (cell && !cell->gameObject().destroyPending() && cell->MapMeta() && cell->MapMeta()->Map.ID == meta.Map.ID)
            return;
    // The event passes a reference, so the cell gets a record of its own; the copy still shares
    // the prop list through its shared_ptr.
    AddCell(std::make_shared<MapMeta>(meta));
}

void MapGridController::Start() {
    layout = Ref<GridLayoutGroup>(GetComponent<GridLayoutGroup>());
    rectTransform = Ref<RectTransform>(GetComponent<RectTransform>());
    if (!layout || !rectTransform) return;
    // Sizes follow from the list's width: at 1000, cells are 900 by 450, with 90 as top padding
    // and as spacing.
    const float w = rectTransform->rect().width * 0.9f;
    const int p = static_cast<int>(w * 0.1f);
    layout->padding.top = p;
    layout->cellSize = {w, w * 0.5f};
    layout->spacing = {static_cast<float>(p), static_cast<float>(p)};
}

void MapGridController::Update() {
    if (!layout || !rectTransform) return;
    const float top = static_cast<float>(layout->padding.top);
    const int children = gameObject().transform().childCount();
    // One row per child plus the padding above and below: three children with cells 450 high and a
    // padding of 90 give 540 * 3 + 90 = 1710. Working it out on each update means that adding or
    // removing a cell needs no resize call.
    rectTransform->sizeDelta.y = (layout->cellSize.y + top) * static_cast<float>(children) + top;
}

void MapGridController::OnDisable() {
    // While the list is hidden a save must not add a cell; OnEnable will read that description
    // from the store instead.
    MapMetaManager::Saved().Remove(saved);
    for (auto& cell : cells)
        if (cell) GameObject::Destroy(&cell->gameObject());
    cells.clear();
}

void MapGridController::DeleteCell(MapCellController* cell) {
    auto it = std::find_if(cells.begin(), cells.end(), [cell](const Ref<MapCellController>& c) { return c.get() == cell; });
    // The null test matters even after a match, since an empty reference in the list would compare
    // equal to a null cell.
    if (!cell || it == cells.end()) return;
    // Taken off the list first, so that the OnCellChange below reports a selection without this
    // cell.
    cells.erase(it);
    const bool deleted = cell->MapMeta() && MapMetaManager::Delete(*cell->MapMeta());
    // Copied while the cell is still in use, because the popup text is built after Destroy.
    const std::string name = cell->MapMeta() ? cell->MapMeta()->Map.Name : std::string();
    GameObject::Destroy(&cell->gameObject());
    OnCellChange();
    PopupMessages::Enqueue(deleted ? DeletedText() : NotDeletedText(name), kPopupSeconds);
}

void MapGridController::OnCellChange() {
    std::vector<std::shared_ptr<MapMeta>> selected;
    for (auto& cell : cells)
        if (cell && !cell->gameObject().destroyPending() && cell->Selected()) selected.push_back(cell->MapMeta());
    // An empty selection is passed on too, which is how the view manager learns that nothing is
    // selected any more.
    if (ViewManager::Instance) ViewManager::Instance->SelectMaps(std::move(selected));
}

void MapGridController::ClearAll() {
    int failed = 0;
    for (auto& cell : cells)
        if (cell) {
            // A failed delete is only counted, so one bad description does not stop the others
            // from being removed.
            if (cell->MapMeta() && !MapMetaManager::Delete(*cell->MapMeta())) ++failed;
            GameObject::Destroy(&cell->gameObject());
        }
    cells.clear();
    const bool cacheCleared = ClearMapCache();
    // With the cells already cleared, this hands over an empty selection, so no deleted map stays
    // selected.
    OnCellChange();
    PopupMessages::Enqueue(failed == 0 && cacheCleared ? ClearedText() : NotClearedText(failed, cacheCleared),
                           kPopupSeconds);
}

RETABLO_CLASS(MapGridController, Behaviour) {
    c.Field("MapCellTemplate", &MapGridController::MapCellTemplate);
    // These members are private, so they are registered through getters instead of as fields.
    c.Property("layout", [](const MapGridController& g) { return Ref<GridLayoutGroup>(g.Layout()); });
    c.Property("rectTransform", [](const MapGridController& g) { return Ref<RectTransform>(g.Rect()); });
    c.Property("cells", [](const MapGridController& g) { return g.Cells(); });
    c.Property("CellCount", [](const MapGridController& g) { return g.CellCount(); });
    c.Operation("ClearAll", &MapGridController::ClearAll);
}

}  // namespace SpatialMap_SparseSpatialMap
