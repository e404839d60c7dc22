#pragma once
// The map authoring scene's one view manager: it opens the four views, keeps the maps
// selected in the list, makes a fresh AR session object and map session for each view that
// needs one (at most one at a time) and destroys them on the way back to the list, switches
// the opened maps' point clouds, and writes the AR session's status read-out every frame.
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"
#include "spatial_map/MapMeta.h"
#include "spatial_map/MapSession.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

using retablo::ARSession;
using retablo::Behaviour;
using retablo::GameObject;
using retablo::MotionTrackerCamera;
using retablo::Ref;
using retablo::SparseMapController;
using retablo::SparseMapWorker;
using retablo::Text;
using retablo::Toggle;

class MainViewController;
class CreateViewController;

class ViewManager : public Behaviour {
public:
    static Ref<ViewManager> Instance;

    Ref<GameObject> SessionTemplate;
    Ref<SparseMapController> MapControllerTemplate;
    Ref<MainViewController> MainView;
    Ref<CreateViewController> CreateView;
    Ref<GameObject> EditView;
    Ref<GameObject> PreviewView;
    Ref<Text> Status;
    Ref<Toggle> EditPointCloudUI;
    Ref<Toggle> PreviewPointCloudUI;

    void SelectMaps(std::vector<std::shared_ptr<MapMeta>> metas);
    void LoadMainView();
    void LoadCreateView();
    void LoadEditView();
    void LoadPreviewView();
    void ShowParticle(bool show);

    const std::vector<std::shared_ptr<MapMeta>>& selectedMaps() const { return selectedMaps_; }
    GameObject* sessionObject() const { return sessionObject_.get(); }
    ARSession* session() const { return session_.get(); }
    MapSession* mapSession() const { return mapSession_.get(); }
    const std::shared_ptr<MapSession>& mapSessionShared() const { return mapSession_; }
    MotionTrackerCamera* vioCamera() const { return vioCamera_.get(); }
    SparseMapWorker* mapFrameFilter() const { return mapFrameFilter_.get(); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void CreateSession();
    void DestroySession();

    Ref<GameObject> sessionObject_;
    Ref<ARSession> session_;
    Ref<MotionTrackerCamera> vioCamera_;
    Ref<SparseMapWorker> mapFrameFilter_;
    // Shared with the view it is handed to, so that the view never holds a session that is
    // gone; the session is disposed here all the same.
    std::shared_ptr<MapSession> mapSession_;
    std::vector<std::shared_ptr<MapMeta>> selectedMaps_;
};

// What the status read-out shows; none stands for a value that does not exist yet.
struct StatusValues {
    std::optional<std::string> deviceType;
    std::optional<std::string> trackingStatus;
    std::string workingMode;
    std::string localizationMode;
    std::optional<std::string> mapName;
    std::optional<std::string> mapId;
    std::optional<size_t> pointCount;
};
// The ten lines of the read-out.
std::string StatusReadOut(const StatusValues& v);

}  // namespace SpatialMap_SparseSpatialMap
