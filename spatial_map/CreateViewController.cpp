/*
 * Runs the view in which a map is named, pictured and uploaded. OnEnable puts the controls in
 * their starting state; Save then stops the map worker, proposes a name, asks for a snapshot and
 * opens the popup. From there CancelUpload goes back to mapping, while Upload hands the name and
 * picture to the session. Two routines then poll the session: SavingStatus animates the status
 * text, and Saving leaves for the main view on success or offers a retry on failure. The picture
 * arrives later than the call that asks for it, so capturedImage_ may still be empty.
 */
#include "spatial_map/CreateViewController.h"

#include "platform/ar/Buffer.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"
#include "spatial_map/MapSession.h"
#include "spatial_map/OneShot.h"
#include "spatial_map/ViewManager.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <utility>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

const char* const kUploadStatus = "Upload and Generate Map";

namespace {

constexpr const char* kOK = "OK";
constexpr const char* kRetry = "Retry";
constexpr size_t kEnoughPoints = 20;  // the save button wants more than this
constexpr float kPopupGrowth = 6;     // popup scales per second

void ShowObject(GameObject* g, bool show) {
    if (g) g->SetActive(show);
}

}  // namespace

// Numbers are padded with zeros, so 5 March 2024 at 9:07 gives Map_2024-03-05_0907. Two calls
// within the same minute give the same name.
std::string DefaultMapName(const DateTime& now) {
    return fmt::format("Map_{:04}-{:02}-{:02}_{:02}{:02}", now.year, now.month, now.day, now.hour, now.minute);
}

// Also undoes what an earlier use left behind: buttons hidden by Save, controls locked by an
// upload and a Retry label.
void CreateViewController::OnEnable() {
    if (TipsButton) ShowObject(&TipsButton->gameObject(), true);
    if (SaveButton) {
        ShowObject(&SaveButton->gameObject(), true);
        SaveButton->interactable = false;
    }
    // The toggle raises its event only on a change, so one that is already on leaves withPreview_
    // and the info panels as they are.
    if (PreviewToggle) PreviewToggle->SetIsOn(true);
    ShowObject(Tips.get(), false);
    isTipsOn_ = false;
    StopUploadUI();
    if (UploadPopup) {
        // ShowPopup grows the popup from its current scale, so it has to be back at zero before
        // the next Save.
        UploadPopup->transform().SetLocalScale({0, 0, 0});
        UploadPopup->SetActive(false);
    }
    SetOKText(kOK);
}

void CreateViewController::Update() {
    // The count must exceed kEnoughPoints, so 21 points enable the button and 20 do not. In the
    // editor it is enabled whatever the count.
    if (SaveButton) SaveButton->interactable = MapHasEnoughPoints() || Application::isEditor();
}

void CreateViewController::OnDestroy() {
    Texture::Destroy(capturedImage_.get());
    capturedImage_.reset();
}

void CreateViewController::Save() {
    if (SaveButton) ShowObject(&SaveButton->gameObject(), false);
    if (TipsButton) ShowObject(&TipsButton->gameObject(), false);
    ShowObject(UploadPopup.get(), true);
    // Set directly as well as through the input field, so the name holds even when there is no
    // field.
    mapName_ = DefaultMapName(Application::Now());
    if (MapNameInput) MapNameInput->SetText(mapName_);
    SwitchWorkerOff();
    Snapshot();
    StartRoutine(ShowPopup(UploadPopup, {1, 1, 1}));
}

// The name and any captured picture are kept; the next Save proposes a new name and asks for a new
// picture.
void CreateViewController::CancelUpload() {
    if (UploadPopup) {
        UploadPopup->transform().SetLocalScale({0, 0, 0});
        UploadPopup->SetActive(false);
    }
    SwitchWorkerOn();
    if (SaveButton) ShowObject(&SaveButton->gameObject(), true);
    if (TipsButton) ShowObject(&TipsButton->gameObject(), true);
}

void CreateViewController::ShowTips() {
    isTipsOn_ = !isTipsOn_;
    ShowObject(Tips.get(), isTipsOn_);
}

void CreateViewController::Snapshot() {
    Camera* camera = Camera::main();
    if (!camera) return;
    // The picture comes in a later frame, when this view may be gone, so the callback holds a Ref
    // it can test rather than a bare pointer.
    Ref<CreateViewController> self(this);
    camera->gameObject().AddComponent<OneShot>().Shot(true, [self](Texture2D& picture) {
        if (self)
            self->OnSnapshot(picture);
        else
            Texture::Destroy(&picture);  // the view went before its picture arrived
    });
}

// The view owns the picture from here on: it destroys the previous one now and this one at the
// next snapshot or in OnDestroy. PreviewImage only refers to it.
void CreateViewController::OnSnapshot(Texture2D& texture) {
    Texture::Destroy(capturedImage_.get());
    capturedImage_ = Ref<Texture2D>(texture);
    if (PreviewImage) PreviewImage->texture = Ref<Texture>(texture);
}

void CreateViewController::TogglePreview(bool enable) {
    withPreview_ = enable;
    ShowObject(InfoWithPreview.get(), withPreview_);
    ShowObject(InfoWithoutPreview.get(), !withPreview_);
    if (PreviewImageBorder) ShowObject(&PreviewImageBorder->gameObject(), withPreview_);
}

// Flips the toggle rather than withPreview_, so the box and the setting stay together once the
// toggle's event calls the other overload. Does nothing while an upload has locked the toggle.
void CreateViewController::TogglePreview() {
    if (PreviewToggle && PreviewToggle->interactable) PreviewToggle->SetIsOn(!withPreview_);
}

void CreateViewController::OnMapNameChange(const std::string& name) {
    if (UploadOKButton) UploadOKButton->interactable = !name.empty();
    mapName_ = name;
}

void CreateViewController::Upload() {
    // The save has to be asked for before the routines start: both read SessionIsSaving, and
    // Saving would take a save not yet begun for a failed one.
    SessionSave(mapName_, withPreview_);
    StartUploadUI();
    StartRoutine(SavingStatus());
    StartRoutine(Saving());
}

void CreateViewController::SetUploadControlsUsable(bool usable) {
    if (UploadOKButton) UploadOKButton->interactable = usable;
    if (PreviewToggle) PreviewToggle->interactable = usable;
    if (MapNameInput) MapNameInput->interactable = usable;
    if (UploadCancelButton) UploadCancelButton->interactable = usable;
    if (SnapshotButton) SnapshotButton->interactable = usable;
}

void CreateViewController::StartUploadUI() {
    SetUploadControlsUsable(false);
    uploadingTime_ = 0;
}

void CreateViewController::StopUploadUI() {
    if (SaveStatus) SaveStatus->text = kUploadStatus;
    SetUploadControlsUsable(true);
    uploadingTime_ = 0;
}

// Writes to the first direct child named "Text", not to the button's caption. Without such a
// child, or a label on it, nothing changes.
void CreateViewController::SetOKText(const char* text) {
    if (!UploadOKButton) return;
    for (auto& child : UploadOKButton->gameObject().children())
        if (child->name() == "Text") {
            if (auto* label = child->GetComponent<Text>()) label->text = text;
            return;
        }
}

Routine CreateViewController::SavingStatus() {
    for (;;) {
        if (!SessionIsSaving()) {
            if (SaveStatus) SaveStatus->text = kUploadStatus;
            co_return;
        }
        // One dot plus uploadingTime_ more, which runs 0, 1, 2 and back to 0, so the text shows
        // one, two, then three dots, a second apart.
        if (SaveStatus) SaveStatus->text = std::string(kUploadStatus) + "." + std::string(uploadingTime_, '.');
        uploadingTime_ = (uploadingTime_ + 1) % 3;
        co_await WaitForSeconds{1};
    }
}

// With no session both queries are false, so this goes straight to the Retry branch. After a
// failure the popup stays open with its controls usable, and Upload can be called again.
Routine CreateViewController::Saving() {
    while (SessionIsSaving()) co_await NextFrame{};
    if (SessionSaved()) {
        gameObject().SetActive(false);
        if (ViewManager::Instance) ViewManager::Instance->LoadMainView();
        co_return;
    }
    SetOKText(kRetry);
    StopUploadUI();
}

// Only x is compared, and the last step is cut to the exact target. At 0.02 s a frame and a target
// of 1, each step adds 0.12: eight frames reach 0.96 and the ninth ends at 1. The popup is tested
// again after each wait, as it may be gone by then.
Routine CreateViewController::ShowPopup(Ref<GameObject> t, glm::vec3 scale) {
    while (t && t->transform().localScale().x < scale.x) {
        glm::vec3 s = t->transform().localScale() + scale * kPopupGrowth * static_cast<float>(Time::deltaTime());
        if (s.x > scale.x) s = scale;
        t->transform().SetLocalScale(s);
        co_await NextFrame{};
    }
}

// ---- The session ----

bool CreateViewController::MapHasEnoughPoints() const {
    SparseMapWorker* worker = mapSession ? mapSession->MapWorker.get() : nullptr;
    SparseMapController* map = worker ? worker->LocalizedMap() : nullptr;
    return map && map->PointCloud().size() > kEnoughPoints;
}

void CreateViewController::SwitchWorkerOff() {
    if (mapSession && mapSession->MapWorker) mapSession->MapWorker->SetEnabled(false);
}

void CreateViewController::SwitchWorkerOn() {
    if (mapSession && mapSession->MapWorker) mapSession->MapWorker->SetEnabled(true);
}

void CreateViewController::SessionSave(const std::string& name, bool withPicture) {
    // The picture goes to the SDK as RGB888 over a buffer of its raw bytes, rows from the top.
    // Without a picture yet (the snapshot arrives after the next rendered frame) the map goes
    // up without one rather than with an empty one.
    std::shared_ptr<ar::Buffer> buffer;
    std::optional<ar::Image> image;
    // The bytes are lent to the SDK for the call rather than copied (a copy of a phone's screen
    // is 6 MB of memory that has never been written), and come back to the picture at its end
    // whatever happens: the picture is not used meanwhile. Should the SDK keep them, it keeps
    // them as they are and the picture gets a copy.
    Ref<Texture2D> picture;
    std::shared_ptr<LargeBytes> lent;
    if (withPicture && capturedImage_) {
        picture = capturedImage_;
        buffer = ar::Buffer::wrapStorage(picture->LendPixels());
        image.emplace(buffer, ar::PixelFormat::RGB888, picture->width(), picture->height());
    }
    // Returns the pixels on every way out, including the early return without a session. It must
    // be declared after the four variables it refers to and before preview: locals are destroyed
    // in reverse order, so preview has dropped its share of the bytes by the time the destructor
    // counts owners.
    struct Release {
        std::optional<ar::Image>& image;
        std::shared_ptr<ar::Buffer>& buffer;
        Ref<Texture2D>& picture;
        std::shared_ptr<LargeBytes>& lent;
        ~Release() {
            if (image) image->Dispose();
            LargeBytes back = buffer ? buffer->TakeBytes() : LargeBytes{};
            // A count of 1 means that nobody kept the bytes, so they move back without a copy; a
            // higher count means another holder still needs them.
            if (lent) back = lent.use_count() == 1 ? std::move(*lent) : LargeBytes(lent->begin(), lent->end());
            if (picture) picture->ReturnPixels(std::move(back));
        }
    } release{image, buffer, picture, lent};
    if (!mapSession) return;
    std::optional<SdkImage> preview;
    if (image && image->complete()) {
        // This empties the buffer, so from here on the destructor takes the bytes from lent
        // instead.
        lent = std::make_shared<LargeBytes>(buffer->TakeBytes());
        preview = SdkImage{SdkPixelFormat::RGB888, image->width(), image->height(), lent};
    }
    mapSession->Save(name, preview);
}

bool CreateViewController::SessionIsSaving() const { return mapSession && mapSession->IsSaving(); }
bool CreateViewController::SessionSaved() const { return mapSession && mapSession->Saved(); }

// Scene bindings reach these operations by their text names, so renaming one breaks the bindings
// that use it.
RETABLO_CLASS(CreateViewController, Behaviour) {
    c.Field("Tips", &CreateViewController::Tips);
    c.Field("UploadPopup", &CreateViewController::UploadPopup);
    c.Field("InfoWithPreview", &CreateViewController::InfoWithPreview);
    c.Field("InfoWithoutPreview", &CreateViewController::InfoWithoutPreview);
    c.Field("MapNameInput", &CreateViewController::MapNameInput);
    c.Field("UploadOKButton", &CreateViewController::UploadOKButton);
    c.Field("UploadCancelButton", &CreateViewController::UploadCancelButton);
    c.Field("SaveButton", &CreateViewController::SaveButton);
    c.Field("TipsButton", &CreateViewController::TipsButton);
    c.Field("SnapshotButton", &CreateViewController::SnapshotButton);
    c.Field("PreviewToggle", &CreateViewController::PreviewToggle);
    c.Field("PreviewImage", &CreateViewController::PreviewImage);
    c.Field("PreviewImageBorder", &CreateViewController::PreviewImageBorder);
    c.Field("SaveStatus", &CreateViewController::SaveStatus);
    c.Property("isTipsOn", [](const CreateViewController& v) { return v.isTipsOn(); });
    c.Property("withPreview", [](const CreateViewController& v) { return v.withPreview(); });
    c.Property("mapName", [](const CreateViewController& v) { return v.mapName(); });
    c.Property("capturedImage", [](const CreateViewController& v) { return Ref<Texture2D>(v.capturedImage()); });
    c.Property("uploadingTime", [](const CreateViewController& v) { return v.uploadingTime(); });
    c.Operation("Save", &CreateViewController::Save);
    c.Operation("ShowTips", &CreateViewController::ShowTips);
    c.Operation("Snapshot", &CreateViewController::Snapshot);
    // TogglePreview is overloaded, so each cast picks one version, and the one without arguments
    // gets its own name, FlipPreview.
    c.Operation("TogglePreview", static_cast<void (CreateViewController::*)(bool)>(&CreateViewController::TogglePreview));
    c.Operation("FlipPreview", static_cast<void (CreateViewController::*)()>(&CreateViewController::TogglePreview));
    c.Operation("OnMapNameChange", &CreateViewController::OnMapNameChange);
    c.Operation("Upload", &CreateViewController::Upload);
    c.Operation("CancelUpload", &CreateViewController::CancelUpload);
}

}  // namespace SpatialMap_SparseSpatialMap
