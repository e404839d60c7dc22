#pragma once
// The edit view: places props in one saved map and saves them into its description. The
// map's list of props follows the dragger's events; Save writes every prop's name and
// placement local to the map controller into the map's shared description and stores it.
//
// Until the map has loaded, its saved props are not placed yet, so the props present then
// are not the saved ones: a save in that window keeps the description as it is and says so.
#include "platform/engine/Engine.h"
#include "spatial_map/Dragger.h"
#include "spatial_map/MapSession.h"

#include <memory>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::GameObject;
using retablo::Ref;

class EditViewController : public Behaviour {
public:
    Ref<Dragger> PropDragger;  // scene-set
    Ref<GameObject> Tips;      // scene-set
    std::shared_ptr<MapSession::MapData> mapData;
    bool isTipsOn = false;

    // The session holds at least one map; the first is edited.
    void SetMapSession(MapSession* session);
    void ShowTips();
    void Save();
    void OnPropCreated(GameObject* prop);
    void OnPropDeleted(GameObject* prop);

    bool mapLoaded() const { return loaded_; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    // Whether the current session's map has loaded.
    bool loaded_ = false;
    // Once the session is disposed its props are gone: a save then would wipe the saved ones.
    MapSessionRef session_;
};

// The texts the view shows.
extern const char* const kMapNotLoadedYet;
extern const char* const kPropsNotSaved;

}  // namespace SpatialMap_SparseSpatialMap
