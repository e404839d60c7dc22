/*
 * Opens the map tool's views and owns the AR session behind them. Each of the create, edit and
 * preview loads clones the session template, wraps its worker in a MapSession and shows the view;
 * LoadMainView tears both down, clears the selection and shows the list again. The MapSession is
 * given the address of selectedMaps_, so the selection made in the list is what it works from.
 * Update reads the live session each frame for the status text and the point-cloud switches.
 */
#include "spatial_map/ViewManager.h"

#include "platform/engine/Registry.h"
#include "spatial_map/CreateViewController.h"
#include "spatial_map/EditViewController.h"
#include "spatial_map/MainViewController.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

Ref<ViewManager> ViewManager::Instance;

namespace {

constexpr const char* kNewline = "\n";
constexpr const char* kNone = "-";

void Show(GameObject* view, bool show) {
    if (view) view->SetActive(show);
}

}  // namespace

// Missing optional values print as a dash, but the two modes are plain strings and stay blank when
// there is no worker.
std::string StatusReadOut(const StatusValues& v) {
    auto or_none = [](const std::optional<std::string>& s) { return s ? *s : std::string(kNone); };
    const std::string lines[] = {
        "VIO Device",
        "\tType: " + or_none(v.deviceType),
        "\tTracking Status: " + or_none(v.trackingStatus),
        "Sparse Spatial Map",
        "\tWorking Mode: " + v.workingMode,
        "\tLocalization Mode: " + v.localizationMode,
        "Localized Map",
        "\tName: " + or_none(v.mapName),
        "\tID: " + or_none(v.mapId),
        "\tPoint Cloud Count: " + (v.pointCount ? std::to_string(*v.pointCount) : std::string(kNone)),
    };
    std::string out;
    for (auto& l : lines) {
        // The break goes before every line but the first, so the text has no trailing newline.
        if (!out.empty()) out += kNewline;
        out += l;
    }
    return out;
}

// The list is hidden here too and appears only when Start calls LoadMainView.
void ViewManager::Awake() {
    Instance = Ref<ViewManager>(this);
    Show(MainView ? &MainView->gameObject() : nullptr, false);
    Show(CreateView ? &CreateView->gameObject() : nullptr, false);
    Show(EditView.get(), false);
    Show(PreviewView.get(), false);
}

void ViewManager::Start() { LoadMainView(); }

void ViewManager::OnDestroy() { DestroySession(); }

void ViewManager::SelectMaps(std::vector<std::shared_ptr<MapMeta>> metas) {
    selectedMaps_ = std::move(metas);
    if (MainView) {
        // Preview needs at least one map and edit exactly one: with none selected both are off,
        // with one both are on, with three only preview is on.
        MainView->EnablePreview(!selectedMaps_.empty());
        MainView->EnableEdit(selectedMaps_.size() == 1);
    }
}

void ViewManager::LoadMainView() {
    // Goes before the selection is cleared, because the map session holds a pointer to that same
    // vector.
    DestroySession();
    SelectMaps({});
    Show(MainView ? &MainView->gameObject() : nullptr, true);
}

// Does not close a session that is already open, so DestroySession must have run since the last
// call. Without a template it leaves mapSession_ null, which is why the callers test it.
void ViewManager::CreateSession() {
    if (!SessionTemplate) return;
    GameObject& clone = GameObject::Instantiate(*SessionTemplate);
    clone.SetActive(true);
    sessionObject_ = Ref<GameObject>(clone);
    session_ = Ref<ARSession>(clone.GetComponent<ARSession>());
    vioCamera_ = Ref<MotionTrackerCamera>(clone.GetComponentInChildren<MotionTrackerCamera>(true));
    mapFrameFilter_ = Ref<SparseMapWorker>(clone.GetComponentInChildren<SparseMapWorker>(true));
    mapSession_ = std::make_shared<MapSession>(mapFrameFilter_.get(), &selectedMaps_);
}

void ViewManager::DestroySession() {
    if (mapSession_) {
        // The map session was given a raw pointer to the worker inside the session object, so it
        // is disposed before that object is destroyed. The reset drops only this reference; the
        // create view may still share ownership. With nothing open, the whole method has no
        // effect.
        mapSession_->Dispose();
        mapSession_.reset();
    }
    if (sessionObject_) GameObject::Destroy(sessionObject_.get());
    sessionObject_.reset();
    session_.reset();
    vioCamera_.reset();
    mapFrameFilter_.reset();
}

void ViewManager::LoadCreateView() {
    CreateSession();
    if (mapSession_) mapSession_->SetupMapBuilder(MapControllerTemplate.get());
    if (CreateView) {
        CreateView->SetMapSession(mapSession_);
        Show(&CreateView->gameObject(), true);
    }
}

void ViewManager::LoadEditView() {
    CreateSession();
    if (mapSession_) mapSession_->LoadMapMeta(MapControllerTemplate.get(), true);
    // The edit view gets a bare pointer, unlike the create view, so ownership stays with the
    // manager.
    if (EditViewController* edit = EditView ? EditView->GetComponent<EditViewController>() : nullptr)
        edit->SetMapSession(mapSession_.get());
    Show(EditView.get(), true);
    // Set once the session exists, since the switch is bound to ShowParticle, which returns early
    // without one. Edit starts with the points on, preview with them off.
    if (EditPointCloudUI) EditPointCloudUI->SetIsOn(true);
}

void ViewManager::LoadPreviewView() {
    CreateSession();
    if (mapSession_) mapSession_->LoadMapMeta(MapControllerTemplate.get(), false);
    Show(PreviewView.get(), true);
    if (PreviewPointCloudUI) PreviewPointCloudUI->SetIsOn(false);
}

void ViewManager::ShowParticle(bool show) {
    if (!mapSession_) return;
    for (auto& entry : mapSession_->Maps)
        if (entry && entry->Controller) entry->Controller->SetShowPointCloud(show);
}

void ViewManager::Update() {
    ARSession* ar = session_.get();
    // Without a session the read-out is blanked and the switches are left as they are.
    if (!ar) {
        if (Status) Status->text.clear();
        return;
    }
    SparseMapWorker* worker = mapFrameFilter_.get();
    SparseMapController* localized = worker ? worker->LocalizedMap() : nullptr;
    if (Status) {
        StatusValues v;
        if (vioCamera_ && vioCamera_->DeviceType()) v.deviceType = NameOf(*vioCamera_->DeviceType());
        if (ar->worldRoot) v.trackingStatus = NameOf(ar->worldRoot->TrackingStatus());
        if (worker) {
            v.workingMode = NameOf(worker->WorkingMode);
            v.localizationMode = NameOf(worker->LocalizationMode);
        }
        if (localized) {
            // A localized map may have no info yet: name and ID then show a dash while the count
            // still shows, and an empty cloud reads 0, not a dash.
            if (const auto& info = localized->MapInfo()) {
                v.mapName = info->Name;
                v.mapId = info->ID;
            }
            v.pointCount = localized->PointCloud().size();
        }
        Status->text = StatusReadOut(v);
    }
    // The pointer serves as the flag: each switch is visible only while a map is localized.
    if (EditPointCloudUI) EditPointCloudUI->gameObject().SetActive(localized);
    if (PreviewPointCloudUI) PreviewPointCloudUI->gameObject().SetActive(localized);
}

RETABLO_CLASS(ViewManager, Behaviour) {
    c.Field("SessionTemplate", &ViewManager::SessionTemplate);
    c.Field("MapControllerTemplate", &ViewManager::MapControllerTemplate);
    c.Field("MainView", &ViewManager::MainView);
    c.Field("CreateView", &ViewManager::CreateView);
    c.Field("EditView", &ViewManager::EditView);
    c.Field("PreviewView", &ViewManager::PreviewView);
    c.Field("Status", &ViewManager::Status);
    c.Field("EditPointCloudUI", &ViewManager::EditPointCloudUI);
    c.Field("PreviewPointCloudUI", &ViewManager::PreviewPointCloudUI);
    c.Property("sessionObject", [](const ViewManager& v) { return Ref<GameObject>(v.sessionObject()); });
    c.Property("session", [](const ViewManager& v) { return Ref<ARSession>(v.session()); });
    c.Property("mapSession", [](const ViewManager& v) { return v.mapSessionShared(); });
    c.Property("vioCamera", [](const ViewManager& v) { return Ref<MotionTrackerCamera>(v.vioCamera()); });
    c.Property("mapFrameFilter", [](const ViewManager& v) { return Ref<SparseMapWorker>(v.mapFrameFilter()); });
    c.Property("selectedMaps", [](const ViewManager& v) { return v.selectedMaps(); });
    // The scene's buttons bind to these operations by string, so a renamed one must change there
    // too.
    c.Operation("LoadMainView", &ViewManager::LoadMainView);
    c.Operation("LoadCreateView", &ViewManager::LoadCreateView);
    c.Operation("LoadEditView", &ViewManager::LoadEditView);
    c.Operation("LoadPreviewView", &ViewManager::LoadPreviewView);
    c.Operation("ShowParticle", &ViewManager::ShowParticle);
}

}  // namespace SpatialMap_SparseSpatialMap
