#pragma once
// The create view: the user scans a space into a new map and uploads it. The save button
// becomes usable once the map being built has more than 20 points; it pauses the map
// worker, proposes a name from the clock, takes a snapshot for the preview and opens the
// upload popup. OK uploads through the map session and animates the status label until the
// upload ends: back to the map list on success, "Retry" on failure.
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/render/Texture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/UI.h"

#include <glm/vec3.hpp>

#include <memory>
#include <string>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::Button;
using retablo::DateTime;
using retablo::GameObject;
using retablo::Image;
using retablo::InputField;
using retablo::RawImage;
using retablo::Ref;
using retablo::Routine;
using retablo::Text;
using retablo::Texture2D;
using retablo::Toggle;

class MapSession;

class CreateViewController : public Behaviour {
public:
    Ref<GameObject> Tips;
    Ref<GameObject> UploadPopup;
    Ref<GameObject> InfoWithPreview;
    Ref<GameObject> InfoWithoutPreview;
    Ref<InputField> MapNameInput;
    Ref<Button> UploadOKButton;
    Ref<Button> UploadCancelButton;
    Ref<Button> SaveButton;
    Ref<Button> TipsButton;
    Ref<Button> SnapshotButton;
    Ref<Toggle> PreviewToggle;
    Ref<RawImage> PreviewImage;
    Ref<Image> PreviewImageBorder;
    Ref<Text> SaveStatus;

    void SetMapSession(std::shared_ptr<MapSession> session) { mapSession = std::move(session); }
    void Save();
    void ShowTips();
    void Snapshot();
    void TogglePreview(bool enable);
    void TogglePreview();
    void OnMapNameChange(const std::string& name);
    void Upload();
    // What UploadCancel does: closes the popup and goes back to scanning.
    void CancelUpload();

    MapSession* session() const { return mapSession.get(); }
    bool isTipsOn() const { return isTipsOn_; }
    bool withPreview() const { return withPreview_; }
    const std::string& mapName() const { return mapName_; }
    Texture2D* capturedImage() const { return capturedImage_.get(); }
    int uploadingTime() const { return uploadingTime_; }

protected:
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void StartUploadUI();
    void StopUploadUI();
    void SetUploadControlsUsable(bool usable);
    void SetOKText(const char* text);
    void OnSnapshot(Texture2D& texture);
    Routine Saving();
    Routine SavingStatus();
    static Routine ShowPopup(Ref<GameObject> t, glm::vec3 scale);

    // What the view asks of its session.
    bool MapHasEnoughPoints() const;
    void SwitchWorkerOff();
    void SwitchWorkerOn();
    void SessionSave(const std::string& name, bool withPicture);
    bool SessionIsSaving() const;
    bool SessionSaved() const;

    std::shared_ptr<MapSession> mapSession;
    bool isTipsOn_ = false;
    bool withPreview_ = true;
    std::string mapName_;
    Ref<Texture2D> capturedImage_;
    int uploadingTime_ = 0;
};

// The status label's text while no upload runs.
extern const char* const kUploadStatus;
// "Map_" and the local date and time as yyyy-MM-dd_HHmm.
std::string DefaultMapName(const DateTime& now);

}  // namespace SpatialMap_SparseSpatialMap
