/*
 * Builds the prop editing part of the scene in code and wires it together. BuildPropKinds makes
 * the templates that the palette offers and the dragger clones; BuildPropTools makes the dragger,
 * its controls and the palette, and gives the grid and the edit controller the same dragger.
 * Controls reach their targets through operation names given as strings, so a name must match the
 * one its class registers. The map dock is built in two calls, with the parts returned by the
 * first passed to the second.
 */
#include "spatial_map/EditViewContent.h"

#include "kit/SceneKit.h"
#include "platform/engine/Asset.h"
#include "platform/input/TouchController.h"
#include "platform/media/Video.h"
#include "platform/physics/Collider.h"
#include "platform/render/Mesh.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UI.h"
#include "spatial_map/Dragger.h"
#include "spatial_map/EditViewController.h"
#include "spatial_map/MapDockController.h"
#include "spatial_map/PropCellController.h"
#include "spatial_map/PropCollection.h"
#include "spatial_map/PropGridController.h"
#include "spatial_map/VideoPlayerAgent.h"

#include <string>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;
using Kit::MakeButton;
using Kit::MakeToggle;

namespace {

constexpr const char* kVideo = "Videos/demo.mp4";
constexpr float kPropSize = 0.2f;  // metres
constexpr float kPaletteHeight = 240;

// Collider and mesh sit on the root because the dragger selects the very object its ray hits; a
// collider on a child would make that child the selection. The scale sizes both, so a unit cube at
// 0.2 becomes a 20 cm prop.
GameObject& Kind(GameObject& templates, const std::string& name, Mesh& mesh, const glm::vec3& scale) {
    GameObject& kind = GameObject::Create(name, &templates);
    kind.transform().SetLocalScale(scale);
    kind.AddComponent<BoxCollider>();
    kind.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(&mesh);
    kind.AddComponent<MeshRenderer>();
    return kind;
}

}  // namespace

void BuildPropKinds(GameObject& templates) {
    PropCollection& collection = GameObject::Create("PropCollection").AddComponent<PropCollection>();
    const glm::vec3 unit(kPropSize);
    // The order here is the palette order, and the video setup below relies on VideoScreen staying
    // at index 4.
    GameObject* kinds[] = {&Kind(templates, "Cube", Mesh::Cube(), unit), &Kind(templates, "Sphere", Mesh::Sphere(), unit),
                           &Kind(templates, "Cylinder", Mesh::Cylinder(), unit),
                           &Kind(templates, "Capsule", Mesh::Capsule(), {kPropSize, kPropSize * 2, kPropSize}),
                           // A 16:9 screen standing upright, 2 cm thick for the ray.
                           &Kind(templates, "VideoScreen", Mesh::Quad(), {0.32f, 0.18f, 1})};
    GameObject& screen = *kinds[4];
    // The z scale of 1 leaves the depth as given, so the box measures 0.32 by 0.18 by 0.02 metres.
    screen.GetComponent<BoxCollider>()->size = {1, 1, 0.02f};
    screen.AddComponent<VideoPlayer>().isLooping = true;
    screen.AddComponent<VideoPlayerAgent>().VideoInStreamingAssets = kVideo;
    for (GameObject* kind : kinds)
        collection.Templets.push_back(
            {Ref<GameObject>(kind), Ref<Sprite>(&Resources::Make<Sprite>("Icons/" + kind->name()))});
}

EditViewController& BuildPropTools(GameObject& view, GameObject& templates) {
    // The mesh filter is left empty; StartEdit fills it with the selected prop's mesh.
    GameObject& outline = GameObject::Create("Outline", &templates);
    outline.AddComponent<MeshFilter>();
    outline.AddComponent<Outline>();

    GameObject& draggerObject = GameObject::Create("Dragger", &view);
    draggerObject.AddComponent<RectTransform>();
    // The icon and the gesture controller must be descendants of the dragger, whose Awake finds
    // them by searching its children. The icon begins hidden and shows while a prop is being
    // dragged off the map.
    GameObject& icon = GameObject::Create("DragIcon", &draggerObject);
    icon.AddComponent<RectTransform>();
    icon.AddComponent<Image>();
    icon.SetActive(false);
    GameObject::Create("Gestures", &draggerObject).AddComponent<TouchController>();
    Dragger& dragger = draggerObject.AddComponent<Dragger>();
    // Has to be set by the time Awake runs, since that is where the dragger makes its own clone.
    dragger.OutlineTemplate = Ref<GameObject>(outline);

    // Starts on to agree with the dragger's isMoveFree, which is true by default.
    Toggle& freeMove = MakeToggle("FreeMove", view, true);
    freeMove.onValueChanged.BindValue(dragger, "SetFreeMove");
    dragger.FreeMove = Ref<GameObject>(freeMove.gameObject());
    // Starts off, so a selected video prop stays paused until the user turns this on.
    Toggle& video = MakeToggle("VideoPlayable", view, false);
    video.onValueChanged.BindValue(dragger, "ToggleVideoPlayable");
    dragger.VideoPlayable = Ref<Toggle>(video);
    MakeButton("Delete", view).onClick.Bind(dragger, "DeleteSelection");

    // The palette: a strip along the bottom inside a scroll area, one cell per kind.
    GameObject& cell = GameObject::Create("PropCell", &templates);
    cell.AddComponent<RectTransform>();
    PropCellController& cellController = cell.AddComponent<PropCellController>();
    GameObject& cellIcon = GameObject::Create("Icon", &cell);
    cellIcon.AddComponent<RectTransform>();
    cellController.Icon = Ref<Image>(cellIcon.AddComponent<Image>());
    GameObject& scroll = GameObject::Create("PropScroll", &view);
    RectTransform& scrollRect = scroll.AddComponent<RectTransform>();
    // Anchored to both bottom corners, a width delta of 0 spans the full width, and the pivot at
    // the bottom makes the 240 units of height grow upwards.
    scrollRect.anchorMin = {0, 0};
    scrollRect.anchorMax = {1, 0};
    scrollRect.pivot = {0.5f, 0};
    scrollRect.sizeDelta = {0, kPaletteHeight};
    GameObject& strip = GameObject::Create("PropGrid", &scroll);
    RectTransform& stripRect = strip.AddComponent<RectTransform>();
    // Stretches the strip over the whole scroll area, with no margin.
    stripRect.anchorMin = {0, 0};
    stripRect.anchorMax = {1, 1};
    stripRect.sizeDelta = {0, 0};
    strip.AddComponent<GridLayoutGroup>().constraint = GridLayoutGroup::Constraint::FixedRowCount;
    // One fixed row keeps the cells side by side however many kinds there are.
    strip.GetComponent<GridLayoutGroup>()->constraintCount = 1;
    PropGridController& grid = strip.AddComponent<PropGridController>();
    grid.PropCellTemplate = Ref<GameObject>(cell);
    grid.PropDragger = Ref<Dragger>(dragger);

    EditViewController& edit = view.AddComponent<EditViewController>();
    // The same dragger the palette grid uses, so both work on one candidate and one selection.
    edit.PropDragger = Ref<Dragger>(dragger);
    GameObject& tips = GameObject::Create("TipsPanel", &view);
    Text& tipsText = GameObject::Create("Text", &tips).AddComponent<Text>();
    tipsText.text =
        "Hold a prop in the strip below and drag it onto the map. Tap a prop to select it, drag it with one or two "
        "fingers, pinch to scale it and turn it with two fingers; save when done.";
    edit.Tips = Ref<GameObject>(tips);
    MakeButton("Tips", view).onClick.Bind(edit, "ShowTips");
    MakeButton("SaveProps", view).onClick.Bind(edit, "Save");
    return edit;
}

MapDockParts BuildMapDockPanel(GameObject& canvas) {
    GameObject& panel = GameObject::Create("MapDock", &canvas);
    RectTransform& rect = panel.AddComponent<RectTransform>();
    // Along the left edge; in view with both x offsets at 0.
    rect.anchorMin = {0, 0};
    // With a zero size delta the panel takes 30 percent of the canvas width, 300 units of 1000,
    // and its full height.
    rect.anchorMax = {0.3f, 1};
    rect.sizeDelta = {0, 0};
    panel.AddComponent<Image>();
    Button& open = MakeButton("OpenDock", canvas);
    // Hidden at first, as the panel itself starts in view.
    open.gameObject().SetActive(false);
    return {&panel, &open};
}

// Takes the parts from BuildMapDockPanel, and both pointers must be set because they are used
// unchecked. The button's click passes a fixed true to ShowAndHide.
void BuildMapDock(const MapDockParts& parts) {
    MapDockController& dock = parts.panel->AddComponent<MapDockController>();
    parts.open->onClick.Bind(dock, "ShowAndHide", {Value::Bool(true)});
    dock.OpenButton = Ref<Button>(*parts.open);
}

}  // namespace SpatialMap_SparseSpatialMap
