#pragma once
// The edit view's prop tool. It creates props by drag and drop from the palette: while the
// pressed cell's finger is held, the drag icon follows the pointer until the finger is over
// the map, where the new prop (the candidate) stands on the map surface under it instead;
// releasing with the candidate shown keeps it, anywhere else discards it. A tap on a prop
// selects it (a ray from the main camera through the pointer) and outlines its first mesh;
// the selection moves under the touch-gesture controller (free move), or onto the map
// under one finger (map move), and turns and scales with two fingers in both modes.
//
//   state                 candidate     selection
//   idle                  none          none
//   creating, icon        set, hidden   none
//   creating, candidate   set, shown    none
//   selected              none          set
//
// Placement and map move need touches; a mouse click (editor and desktop players) only
// selects.
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/input/TouchController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UI.h"
#include "spatial_map/MapSession.h"

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::Event;
using retablo::GameObject;
using retablo::Image;
using retablo::RectTransform;
using retablo::Ref;
using retablo::Routine;
using retablo::Toggle;
using retablo::TouchController;

class PropCellController;

class Dragger : public Behaviour {
public:
    // Scene-set: the outline's template, replaced on creation by the dragger's own clone.
    Ref<GameObject> OutlineTemplate;
    Ref<GameObject> FreeMove;     // scene-set; hidden while a prop is being created
    Ref<Toggle> VideoPlayable;    // scene-set; while on, a selected video prop plays
    Ref<RectTransform> rectTransform;
    Ref<Image> dummy;  // the drag icon
    Ref<TouchController> touchControl;
    Ref<GameObject> candidate;
    Ref<GameObject> selection;
    bool isOnMap = false;
    bool isMoveFree = true;

    // A candidate that stays in the map; the selection just before it is destroyed.
    Event<GameObject*> CreateObject;
    Event<GameObject*> DeleteObject;

    // The session is the view manager's; the dragger reads it as none once it is disposed.
    void SetMapSession(MapSession* session);
    MapSession* mapSession() const { return mapSession_.get(); }
    void StartCreate(PropCellController* controller);
    void StopCreate();
    void StartEdit(GameObject* obj);
    void StopEdit();
    void SetFreeMove(bool free);
    void DeleteSelection();
    void ToggleVideoPlayable(bool playable);

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    void ShowCandidate();
    void HideCandidate();
    // Pauses the first map's video props once a load has placed them.
    Routine CheckVideo();
    // Puts the outline back out of the scene and hides it.
    void DetachOutline();

    MapSessionRef mapSession_;
    // The outline's own template, to make it again should the outline ever go.
    Ref<GameObject> outlineSource_;
    // The palette cell whose press began the creation under way.
    Ref<PropCellController> pressedCell_;
};

}  // namespace SpatialMap_SparseSpatialMap
