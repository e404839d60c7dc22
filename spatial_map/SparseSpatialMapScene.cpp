// The SparseSpatialMap scene: the map authoring tool.
//
//   ViewManager                 the view manager
//   Main Camera                 the main camera, showing the phone's camera image
//     CameraImage
//   Canvas
//     Status                    the AR session's status read-out
//     MapDock                   the side panel, and its open button OpenDock, under the views
//     MainView                  the map list: Create, Edit, Preview, ClearAll, Back
//       MapGrid                 the cells, one per saved map
//       ClearPopup              ClearConfirm, ClearCancel
//     CreateView                SaveMap, Tips, Snapshot, BackToList, the tips panel TipsPanel
//       UploadPopup             MapName, PreviewToggle, UploadOK, UploadCancel, the preview
//                               picture and its border, the two infos, SaveStatus
//     EditView                  BackToList, PointCloud, SaveProps, Tips, Delete, FreeMove,
//                               VideoPlayable, the tips panel TipsPanel
//       Dragger                 the prop dragger: DragIcon, Gestures
//       PropScroll/PropGrid     the palette strip, one PropCell per prop kind
//     PreviewView               BackToList, PointCloud
//   PropCollection              the prop kinds
//   Templates                   inactive: the cloned objects' originals
//     ARSession                 the AR session a session of the map tool runs under
//     MapController             the map controller the map session clones per map
//     MapCell                   the map list's cell
//     Cube, Sphere, Cylinder, Capsule, VideoScreen, Outline, PropCell
//
// One function per view; each returns the view's object so that the view manager can be
// given it. Buttons that leave a view hide it with an ObjectSwitch bound after their main
// operation.
#include "kit/SceneKit.h"
#include "platform/ar/AR.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SceneLoader.h"
#include "platform/ui/UI.h"
#include "spatial_map/CreateViewController.h"
#include "spatial_map/EditViewContent.h"
#include "spatial_map/MainViewController.h"
#include "spatial_map/MapCellController.h"
#include "spatial_map/MapGridController.h"
#include "spatial_map/OneShot.h"
#include "spatial_map/SparseSpatialMapLayout.h"
#include "spatial_map/ViewManager.h"

#include <string>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;
using Kit::MakeButton;
using Kit::MakeText;
using Kit::MakeToggle;

namespace {

constexpr const char* kSceneName = "SparseSpatialMap";

// Adds, after the button's own operations, the hiding of `object`.
void HideOnClick(Button& button, GameObject& object) {
    ObjectSwitch& hide = button.gameObject().AddComponent<ObjectSwitch>();
    hide.target = Ref<GameObject>(object);
    button.onClick.Bind(hide, "SetActive", {Value::Bool(false)});
}

// The way back from a view to the map list.
Button& AddBackToList(GameObject& view, ViewManager& manager) {
    Button& back = MakeButton("BackToList", view);
    HideOnClick(back, view);
    back.onClick.Bind(manager, "LoadMainView");
    return back;
}

struct Templates {
    GameObject* session;
    SparseMapController* mapController;
    GameObject* cell;
};

// An AR session that tracks the phone's motion and builds or localizes sparse maps,
// showing the phone's camera through the main camera.
GameObject& BuildSessionTemplate(GameObject& parent, Camera& camera) {
    GameObject& session = GameObject::Create("ARSession", &parent);
    ARSession& ar = session.AddComponent<ARSession>();
    ar.renderCamera = Ref<Camera>(camera);
    ar.worldRoot = Ref<WorldRootController>(GameObject::Create("WorldRoot", &session).AddComponent<WorldRootController>());
    GameObject::Create("MotionTracker", &session).AddComponent<MotionTrackerCamera>();
    SparseMapWorker& worker = GameObject::Create("SparseSpatialMapWorker", &session).AddComponent<SparseMapWorker>();
    worker.UseLocalizer = true;
    return session;
}

Templates BuildTemplates(Camera& camera) {
    GameObject& root = GameObject::Create("Templates");
    root.SetActive(false);
    GameObject& session = BuildSessionTemplate(root, camera);
    SparseMapController& controller = GameObject::Create("MapController", &root).AddComponent<SparseMapController>();

    GameObject& cell = GameObject::Create("MapCell", &root);
    cell.AddComponent<RectTransform>();
    cell.AddComponent<Image>();
    MapCellController& controllerOfCell = cell.AddComponent<MapCellController>();
    MakeText("Label", cell);
    Button& remove = MakeButton("DeleteMap", cell);
    remove.onClick.Bind(controllerOfCell, "OnDelete");
    controllerOfCell.DeleteButton = Ref<Button>(remove);
    return {&session, &controller, &cell};
}

GameObject& BuildMainView(GameObject& canvas, ViewManager& manager, GameObject& cellTemplate) {
    GameObject& view = GameObject::Create("MainView", &canvas);
    MainViewController& main = view.AddComponent<MainViewController>();

    GameObject& grid = GameObject::Create("MapGrid", &view);
    RectTransform& rect = grid.AddComponent<RectTransform>();
    // Across the whole width, hanging from the top; its height follows its cells.
    rect.anchorMin = {0, 1};
    rect.anchorMax = {1, 1};
    rect.pivot = {0.5f, 1};
    rect.sizeDelta = {0, 0};
    grid.AddComponent<GridLayoutGroup>().constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid.GetComponent<GridLayoutGroup>()->constraintCount = 1;
    MapGridController& list = grid.AddComponent<MapGridController>();
    list.MapCellTemplate = Ref<GameObject>(cellTemplate);
    main.MapGrid = Ref<MapGridController>(list);

    Button& create = MakeButton("Create", view);
    create.onClick.Bind(manager, "LoadCreateView");
    HideOnClick(create, view);
    Button& edit = MakeButton("Edit", view);
    edit.onClick.Bind(manager, "LoadEditView");
    HideOnClick(edit, view);
    Button& preview = MakeButton("Preview", view);
    preview.onClick.Bind(manager, "LoadPreviewView");
    HideOnClick(preview, view);
    main.Create = Ref<Button>(create);
    main.Edit = Ref<Button>(edit);
    main.Preview = Ref<Button>(preview);

    GameObject& popup = GameObject::Create("ClearPopup", &view);
    main.ClearPupup = Ref<GameObject>(popup);
    Button& clear = MakeButton("ClearAll", view);
    ObjectSwitch& open = clear.gameObject().AddComponent<ObjectSwitch>();
    open.target = Ref<GameObject>(popup);
    clear.onClick.Bind(open, "SetActive", {Value::Bool(true)});
    MakeText("Question", popup, "Delete all maps' descriptions and the map cache?");
    Button& confirm = MakeButton("ClearConfirm", popup);
    confirm.onClick.Bind(list, "ClearAll");
    HideOnClick(confirm, popup);
    HideOnClick(MakeButton("ClearCancel", popup), popup);

    AddBackToLauncher(view);
    return view;
}

GameObject& BuildCreateView(GameObject& canvas, ViewManager& manager) {
    GameObject& view = GameObject::Create("CreateView", &canvas);
    CreateViewController& create = view.AddComponent<CreateViewController>();

    Button& save = MakeButton("SaveMap", view);
    save.onClick.Bind(create, "Save");
    create.SaveButton = Ref<Button>(save);
    Button& tipsButton = MakeButton("Tips", view);
    tipsButton.onClick.Bind(create, "ShowTips");
    create.TipsButton = Ref<Button>(tipsButton);
    GameObject& tips = GameObject::Create("TipsPanel", &view);
    MakeText("Text", tips, "Move the phone slowly around the space until the save button lights up.");
    create.Tips = Ref<GameObject>(tips);
    AddBackToList(view, manager);

    GameObject& popup = GameObject::Create("UploadPopup", &view);
    create.UploadPopup = Ref<GameObject>(popup);
    GameObject& name = GameObject::Create("MapName", &popup);
    name.AddComponent<Image>();
    InputField& field = name.AddComponent<InputField>();
    field.onValueChanged.BindValue(create, "OnMapNameChange");
    create.MapNameInput = Ref<InputField>(field);

    Toggle& previewToggle = MakeToggle("PreviewToggle", popup);
    previewToggle.onValueChanged.BindValue(create, "TogglePreview");
    create.PreviewToggle = Ref<Toggle>(previewToggle);
    // A tap on the picture flips the switch too.
    GameObject& picture = GameObject::Create("PreviewImage", &popup);
    create.PreviewImage = Ref<RawImage>(picture.AddComponent<RawImage>());
    Button& flip = picture.AddComponent<Button>();
    flip.onClick.Bind(create, "FlipPreview");
    GameObject& border = GameObject::Create("PreviewImageBorder", &popup);
    create.PreviewImageBorder = Ref<Image>(border.AddComponent<Image>());
    GameObject& withPreview = GameObject::Create("InfoWithPreview", &popup);
    MakeText("Text", withPreview, "The map is uploaded with this picture.");
    create.InfoWithPreview = Ref<GameObject>(withPreview);
    GameObject& withoutPreview = GameObject::Create("InfoWithoutPreview", &popup);
    MakeText("Text", withoutPreview, "The map is uploaded without a picture.");
    create.InfoWithoutPreview = Ref<GameObject>(withoutPreview);

    Button& snapshot = MakeButton("Snapshot", popup);
    snapshot.onClick.Bind(create, "Snapshot");
    create.SnapshotButton = Ref<Button>(snapshot);
    Button& ok = MakeButton("UploadOK", popup);
    MakeText("Text", ok.gameObject(), "OK");
    ok.onClick.Bind(create, "Upload");
    create.UploadOKButton = Ref<Button>(ok);
    Button& cancel = MakeButton("UploadCancel", popup);
    cancel.onClick.Bind(create, "CancelUpload");
    create.UploadCancelButton = Ref<Button>(cancel);
    create.SaveStatus = Ref<Text>(MakeText("SaveStatus", popup, kUploadStatus));
    return view;
}

// A map view of the edit and preview kind: the way back to the list and the point-cloud
// switch, which the manager holds in `pointCloud`. The edit view's prop tools add their own
// controls into it.
GameObject& BuildMapView(const char* name, GameObject& canvas, ViewManager& manager, Ref<Toggle>& pointCloud) {
    GameObject& view = GameObject::Create(name, &canvas);
    AddBackToList(view, manager);
    Toggle& points = MakeToggle("PointCloud", view);
    points.onValueChanged.BindValue(manager, "ShowParticle");
    pointCloud = Ref<Toggle>(points);
    return view;
}

void Build() {
    // The snapshot reads the frame mirrored, as the phone's front image is shown.
    Resources::Add<Material>(kMirrorMaterial, kMirrorMaterial, Color{1, 1, 1, 1}, Shader::Mirror);

    // First, so that it hides the views before any of them wakes.
    ViewManager& manager = GameObject::Create("ViewManager").AddComponent<ViewManager>();

    GameObject& cameraObject = GameObject::Create("Main Camera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    camera.isMain = true;
    GameObject::Create("CameraImage", &cameraObject).AddComponent<CameraImageRenderer>();

    GameObject& canvas = GameObject::Create("Canvas");
    manager.Status = Ref<Text>(MakeText("Status", canvas));
    const Templates templates = BuildTemplates(camera);
    manager.SessionTemplate = Ref<GameObject>(templates.session);
    manager.MapControllerTemplate = Ref<SparseMapController>(templates.mapController);

    const MapDockParts dock = BuildMapDockPanel(canvas);
    GameObject& main = BuildMainView(canvas, manager, *templates.cell);
    manager.MainView = Ref<MainViewController>(main.GetComponent<MainViewController>());
    GameObject& create = BuildCreateView(canvas, manager);
    manager.CreateView = Ref<CreateViewController>(create.GetComponent<CreateViewController>());
    manager.EditView = Ref<GameObject>(BuildMapView("EditView", canvas, manager, manager.EditPointCloudUI));
    GameObject& templateRoot = *templates.session->parent();
    BuildPropKinds(templateRoot);
    BuildPropTools(*manager.EditView, templateRoot);
    BuildMapDock(dock);
    manager.PreviewView = Ref<GameObject>(BuildMapView("PreviewView", canvas, manager, manager.PreviewPointCloudUI));
    LayOut(canvas, templateRoot);
}

const bool registered = SceneManager::Register(kSceneName, Build);

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
