/*
 * Drives prop creation and selection from a per-frame poll of pointer and touches. Update first
 * lets go of objects about to be destroyed, then places the candidate, then handles a tap, then
 * moves the selection over the map, so a later step sees what an earlier one changed. StartCreate
 * and StopCreate bracket a drag, and a candidate that is kept passes straight into StartEdit. One
 * outline object is shared by successive selections: it is parented under the selected mesh, so it
 * has to be detached before that prop is destroyed.
 */
#include "spatial_map/Dragger.h"

#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "spatial_map/MapSession.h"
#include "spatial_map/PropCellController.h"
#include "spatial_map/VideoPlayerAgent.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

constexpr Color kIconColor{1, 1, 1, 1};
constexpr glm::vec3 kUp{0, 1, 0};

bool DesktopPlayer() {
    const RuntimePlatform p = Application::platform();
    return Application::isEditor() || p == RuntimePlatform::Windows || p == RuntimePlatform::OSX;
}

// The pointer in screen pixels: on a touch screen it follows the first touch.
glm::vec2 PointerPosition() {
    // Touch wins over the mouse, so the drag icon and the selection ray use the same finger as the
    // hit tests.
    if (Input::touchCount() > 0) return Input::GetTouch(0).position;
    const glm::vec3 m = Input::mousePosition();
    return {m.x, m.y};
}

// Turns pixels into fractions of the screen for HitTestOne: a touch at (540, 480) on a 1080 by
// 1920 screen gives (0.5, 0.25).
glm::vec2 PointInView(const glm::vec2& screen) {
    return {screen.x / static_cast<float>(Screen::width()), screen.y / static_cast<float>(Screen::height())};
}

VideoPlayerAgent* VideoOf(const GameObject* prop) {
    return prop ? prop->GetComponentInChildren<VideoPlayerAgent>(true) : nullptr;
}

// Does nothing for a null prop or one without a video agent, so callers need not check the prop's
// kind.
void SetPlayable(const GameObject* prop, bool playable) {
    if (VideoPlayerAgent* agent = VideoOf(prop)) agent->SetPlayable(playable);
}

// Stands the object on the map point, its bottom there when it is a unit shape.
void StandOn(GameObject& object, const glm::vec3& point) {
    Transform& t = object.transform();
    // Half the height lifts the centre: a cube scaled to 0.2 is placed 0.1 above the point.
    t.SetPosition(point + kUp * (t.localScale().y / 2));
}

// Whether the object goes at the end of the frame, by itself or with an ancestor.
bool Going(const GameObject* g) {
    // The walk starts at the object itself and ends at the root; null counts as not going.
    for (; g; g = g->parent())
        if (g->destroyPending()) return true;
    return false;
}

GameObject* MakeOutline(const GameObject& source) {
    GameObject& outline = GameObject::Instantiate(source);
    outline.SetActive(false);
    return &outline;
}

}  // namespace

// The scene's outline template moves to outlineSource_ and a hidden clone takes its place, so
// parenting and mesh changes never touch the original. Without a template both stay empty and
// selection works with no outline.
void Dragger::Awake() {
    rectTransform = Ref<RectTransform>(GetComponent<RectTransform>());
    dummy = Ref<Image>(gameObject().GetComponentInChildren<Image>(true));
    touchControl = Ref<TouchController>(gameObject().GetComponentInChildren<TouchController>(true));
    if (OutlineTemplate) {
        outlineSource_ = OutlineTemplate;
        OutlineTemplate = Ref<GameObject>(MakeOutline(*outlineSource_));
    }
}

void Dragger::Update() {
    const glm::vec2 pointer = PointerPosition();
    gameObject().transform().SetPosition({pointer.x, pointer.y, 0});

    // A selection destroyed by another hand (its map session disposed, say) would take the
    // outline with it.
    if (selection && Going(selection.get())) StopEdit();
    // Covers the case where the mesh object holding the outline is going while the selection
    // itself stays. An outline already detached has no parent and is left alone.
    if (GameObject* outline = OutlineTemplate.get(); outline && Going(outline->parent())) DetachOutline();

    const bool desktop = DesktopPlayer();
    const int touches = Input::touchCount();
    bool overUI = false;
    if (desktop && EventSystem::IsPointerOverGameObject()) overUI = true;
    else if (touches > 0) overUI = EventSystem::IsPointerOverGameObject(Input::GetTouch(0).fingerId);

    MapSession* session = mapSession_.get();
    if (candidate) {
        if (!overUI && session && touches > 0) {
            if (auto hit = session->HitTestOne(PointInView(Input::GetTouch(0).position))) {
                StandOn(*candidate, *hit);
                // Stays true after later misses, so the candidate waits at its last hit point when
                // the finger leaves the mapped surface. Moving over the UI hides it without
                // clearing this flag.
                isOnMap = true;
            }
        }
        if (!overUI && isOnMap) ShowCandidate();
        else HideCandidate();
    }

    // A second finger landing gives two touches and so is no tap, which leaves two-finger gestures
    // from changing the selection.
    const bool tap = (desktop && Input::GetMouseButtonDown(0)) ||
                     (touches == 1 && Input::GetTouch(0).phase == TouchPhase::Began);
    if (!candidate && !overUI && tap) {
        if (Camera* camera = Camera::main()) {
            RaycastHit hit;
            // A prop that goes at the end of this frame is never selected.
            if (Physics::Raycast(camera->ScreenPointToRay(pointer), hit) && !Going(hit.gameObject())) {
                GameObject* picked = hit.gameObject();
                // Ends the previous edit first, so its video is paused and the gesture controller
                // is off before the new prop takes over. A tap that hits nothing keeps the current
                // selection.
                StopEdit();
                StartEdit(picked);
            }
        }
    }

    // Map move: the selection jumps to the finger wherever it touches the map, not just when the
    // finger is on the prop. Two fingers are left to the gesture controller.
    if (session && selection && !isMoveFree && !overUI && touches == 1) {
        if (auto hit = session->HitTestOne(PointInView(Input::GetTouch(0).position))) StandOn(*selection, *hit);
    }
}

void Dragger::OnDisable() {
    // A creation under way ends as a release over the palette would: the candidate goes.
    if (candidate) {
        // Must come before StopCreate, which destroys a hidden candidate but announces and keeps a
        // shown one.
        candidate->SetActive(false);
        if (pressedCell_) pressedCell_->OnPointerUp({});
        StopCreate();
    }
    // Once enabled again, the dragger does no hit tests until SetMapSession is called anew.
    mapSession_.reset();
    StopEdit();
}

void Dragger::ShowCandidate() {
    if (dummy) dummy->gameObject().SetActive(false);
    if (candidate) candidate->SetActive(true);
}

void Dragger::HideCandidate() {
    if (candidate) candidate->SetActive(false);
    if (dummy) dummy->gameObject().SetActive(true);
}

// Any selection ends first, so candidate and selection are not held together during a drag. A null
// controller ends the edit and starts nothing.
void Dragger::StartCreate(PropCellController* controller) {
    StopEdit();
    isOnMap = false;
    pressedCell_ = Ref<PropCellController>(controller);
    if (!controller) return;
    if (auto* cell = controller->GetComponent<RectTransform>(); cell && rectTransform)
        rectTransform->sizeDelta = cell->sizeDelta;
    const PropCollection::Templet& templet = controller->Templet();
    if (dummy) {
        dummy->sprite = templet.Icon;
        dummy->color = kIconColor;
    }
    if (templet.Object) {
        // Instantiate keeps the template's world placement; with no parent that is its own.
        GameObject& clone = GameObject::Instantiate(*templet.Object);
        clone.SetName(templet.Object->name());
        candidate = Ref<GameObject>(clone);
        SetPlayable(&clone, false);
    }
    if (FreeMove) FreeMove->SetActive(false);
    // Starts in the icon state: a release before the first map hit finds the candidate inactive
    // and discards it.
    HideCandidate();
}

// The candidate's own active flag decides its fate, so ShowCandidate and HideCandidate in the last
// Update before the release settle the outcome. With no candidate this merely resets the controls.
void Dragger::StopCreate() {
    if (GameObject* c = candidate.get()) {
        if (c->activeSelf()) {
            if (CreateObject.HasSubscribers()) {
                // Listeners run before the selection; if one of them destroys the prop, StartEdit
                // notices and selects nothing.
                CreateObject.Invoke(c);
                StartEdit(c);
            }
        } else {
            GameObject::Destroy(c);
        }
    }
    if (dummy) dummy->gameObject().SetActive(false);
    if (FreeMove) FreeMove->SetActive(true);
    isOnMap = false;
    candidate.reset();
    pressedCell_.reset();
}

// Null or a dying object clears the selection and puts the outline away.
void Dragger::StartEdit(GameObject* obj) {
    if (Going(obj)) obj = nullptr;  // a dying prop would take the outline with it
    selection = Ref<GameObject>(obj);
    if (obj && VideoPlayable && VideoPlayable->isOn()) SetPlayable(obj, true);

    // Finds the first mesh that is not the outline's. When the same prop is selected again the
    // outline may still hang below it, and choosing it would parent the outline to itself.
    MeshFilter* mesh = nullptr;
    if (obj)
        for (MeshFilter* m : obj->GetComponentsInChildren<MeshFilter>())
            if (&m->gameObject() != OutlineTemplate.get()) {
                mesh = m;
                break;
            }
    if (!OutlineTemplate && outlineSource_) OutlineTemplate = Ref<GameObject>(MakeOutline(*outlineSource_));
    if (GameObject* outline = OutlineTemplate.get()) {
        if (mesh) {
            outline->SetActive(true);
            if (auto* filter = outline->GetComponent<MeshFilter>()) filter->sharedMesh = mesh->sharedMesh;
            Transform& t = outline->transform();
            t.SetParent(&mesh->gameObject().transform(), false);
            // An identity local pose makes the outline coincide with the mesh and follow its
            // moves, turns and scaling.
            t.SetLocalPosition({0, 0, 0});
            t.SetLocalRotation(glm::quat(1, 0, 0, 0));
            t.SetLocalScale({1, 1, 1});
        } else {
            DetachOutline();  // nothing to outline
        }
    }
    // Applies the current mode again, which is what hands the new selection to the gesture
    // controller.
    SetFreeMove(isMoveFree);
}

void Dragger::DetachOutline() {
    if (GameObject* outline = OutlineTemplate.get()) {
        outline->transform().SetParent(nullptr);
        outline->SetActive(false);
    }
}

// Pausing needs the selection, so it comes before the reset. Calling this with nothing selected is
// harmless.
void Dragger::StopEdit() {
    if (selection) SetPlayable(selection.get(), false);
    selection.reset();
    DetachOutline();
    if (touchControl) touchControl->TurnOff();
}

void Dragger::SetFreeMove(bool free) {
    isMoveFree = free;
    // The move flags follow the mode while the two-finger gestures stay on; with free move off,
    // Update does the moving.
    if (selection && touchControl) touchControl->TurnOn(selection.get(), Camera::main(), free, free, true, true);
}

// Listeners get the prop while it still exists. Destruction waits for the end of the frame, so
// StopEdit can still pause the video and rescue the outline afterwards.
void Dragger::DeleteSelection() {
    GameObject* s = selection.get();
    if (!s) return;
    DeleteObject.Invoke(s);
    GameObject::Destroy(s);
    StopEdit();
}

void Dragger::ToggleVideoPlayable(bool playable) {
    if (selection) SetPlayable(selection.get(), playable);
}

void Dragger::SetMapSession(MapSession* session) {
    mapSession_ = MapSessionRef(session);
    if (!session || !session->MapWorker) return;
    // One more subscription a call; it goes with the session's worker.
    session->MapWorker->MapLoad.Add(
        *this, [this](SparseMapController*, const SparseMapInfo&, bool, const std::string&) { StartRoutine(CheckVideo()); });
}

// Waits for the frame to end, so props placed during the load are in the list, and allows one more
// frame for a session to be set. The session is read after the waits because it may have changed
// or gone meanwhile.
Routine Dragger::CheckVideo() {
    co_await WaitForEndOfFrame{};
    if (!mapSession_) {
        co_await NextFrame{};
        if (!mapSession_) co_return;
    }
    MapSession* session = mapSession_.get();
    if (session->Maps.empty()) co_return;
    for (const Ref<GameObject>& prop : session->Maps.front()->Props)
        if (prop) SetPlayable(prop.get(), false);
}

// Controls bind to these operations by name, as BuildPropTools does with SetFreeMove, so a rename
// has to be made in both places.
RETABLO_CLASS(Dragger, Behaviour) {
    c.Field("OutlineTemplate", &Dragger::OutlineTemplate);
    c.Field("FreeMove", &Dragger::FreeMove);
    c.Field("VideoPlayable", &Dragger::VideoPlayable);
    c.Field("rectTransform", &Dragger::rectTransform);
    c.Field("dummy", &Dragger::dummy);
    c.Field("touchControl", &Dragger::touchControl);
    c.Field("candidate", &Dragger::candidate);
    c.Field("selection", &Dragger::selection);
    c.Field("isOnMap", &Dragger::isOnMap);
    c.Field("isMoveFree", &Dragger::isMoveFree);
    c.Property("mapSession", [](const Dragger& d) { return d.mapSession() != nullptr; });
    c.Operation("StartCreate", &Dragger::StartCreate);
    c.Operation("StopCreate", &Dragger::StopCreate);
    c.Operation("StartEdit", &Dragger::StartEdit);
    c.Operation("StopEdit", &Dragger::StopEdit);
    c.Operation("SetFreeMove", &Dragger::SetFreeMove);
    c.Operation("DeleteSelection", &Dragger::DeleteSelection);
    c.Operation("ToggleVideoPlayable", &Dragger::ToggleVideoPlayable);
}

}  // namespace SpatialMap_SparseSpatialMap
