/*
 * Keeps one map's list of live props in step with the dragger and turns it into the saved
 * description on request. Setting a session picks the map, and a successful load of that map
 * unlocks saving. Created and deleted props arrive through the dragger's events, which Awake
 * connects. Without a map, the prop handlers and Save return without doing anything, so a session
 * has to be set before props are placed.
 */
#include "spatial_map/EditViewController.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "spatial_map/MapMetaManager.h"

#include <algorithm>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {
// Popup durations in seconds: a failed save stays up longer than the notice that the map is still
// loading.
constexpr double kConfirmation = 3, kFailure = 5;
}  // namespace

const char* const kMapNotLoadedYet = "The map has not loaded yet: its saved props are kept and nothing was saved.";
const char* const kPropsNotSaved = "The props could not be saved: the map's description could not be written.";

void EditViewController::Awake() {
    if (!PropDragger) return;
    PropDragger->CreateObject.Add(*this, [this](GameObject* prop) { OnPropCreated(prop); });
    PropDragger->DeleteObject.Add(*this, [this](GameObject* prop) { OnPropDeleted(prop); });
}

// Resetting the flag along with the object keeps the two in step, so the first ShowTips after each
// enabling shows the tips.
void EditViewController::OnEnable() {
    if (Tips) Tips->SetActive(false);
    isTipsOn = false;
}

void EditViewController::SetMapSession(MapSession* session) {
    session_ = MapSessionRef(session);
    mapData = session && !session->Maps.empty() ? session->Maps.front() : nullptr;
    loaded_ = false;
    // The handler holds the map data weakly, so the subscription does not keep it alive. Once the
    // data is gone lock() gives null, and the test of mapData before it stops null from matching
    // null.
    if (session && session->MapWorker && mapData) {
        // Serves the map of this session only: once another session is set, a load of this
        // one's map counts for nothing.
        session->MapWorker->MapLoad.Add(*this, [this, data = std::weak_ptr<MapSession::MapData>(mapData)](
                                                   SparseMapController* controller, const SparseMapInfo&, bool ok,
                                                   const std::string&) {
            // A failed load places no props: saving then would still wipe the saved ones.
            if (ok && controller && mapData && data.lock() == mapData && mapData->Controller.get() == controller)
                loaded_ = true;
        });
    }
    if (PropDragger) PropDragger->SetMapSession(session);
}

void EditViewController::ShowTips() {
    isTipsOn = !isTipsOn;
    if (Tips) Tips->SetActive(isTipsOn);
}

void EditViewController::OnPropCreated(GameObject* prop) {
    if (!prop || !mapData) return;
    // Save reads local transforms, so parenting to the controller is what makes them relative to
    // the map. Without a controller the prop is still listed, under its present parent.
    if (mapData->Controller) prop->transform().SetParent(&mapData->Controller->gameObject().transform(), true);
    mapData->Props.emplace_back(prop);
}

void EditViewController::OnPropDeleted(GameObject* prop) {
    if (!prop || !mapData) return;
    auto& props = mapData->Props;
    if (auto it = std::find(props.begin(), props.end(), prop); it != props.end()) props.erase(it);
}

void EditViewController::Save() {
    if (!mapData || !mapData->Meta || !session_) return;
    if (!mapLoaded()) {
        PopupMessages::Enqueue(kMapNotLoadedYet, kConfirmation);
        return;
    }
    auto list = std::make_shared<MapMeta::PropList>();
    for (const Ref<GameObject>& ref : mapData->Props) {
        const GameObject* prop = ref.get();
        // A reference whose object is gone is skipped, so it leaves no entry in the description.
        if (!prop) continue;
        const Transform& t = prop->transform();
        const glm::vec3 p = t.localPosition(), s = t.localScale();
        const glm::quat q = t.localRotation();
        list->push_back({prop->name(), {p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}, {s.x, s.y, s.z}});
    }
    // Swapped in before the write, because the store serialises the description it is handed.
    mapData->Meta->Props = std::move(list);
    if (!MapMetaManager::Save(*mapData->Meta)) PopupMessages::Enqueue(kPropsNotSaved, kFailure);
}

RETABLO_CLASS(EditViewController, Behaviour) {
    c.Field("PropDragger", &EditViewController::PropDragger);
    c.Field("Tips", &EditViewController::Tips);
    c.Field("mapData", &EditViewController::mapData);
    c.Field("isTipsOn", &EditViewController::isTipsOn);
    c.Property("mapLoaded", [](const EditViewController& e) { return e.mapLoaded(); });
    c.Operation("ShowTips", &EditViewController::ShowTips);
    c.Operation("Save", &EditViewController::Save);
}

}  // namespace SpatialMap_SparseSpatialMap
