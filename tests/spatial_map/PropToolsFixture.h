#pragma once
// The edit view's prop tools over a real map session: the AR rig, a map "a" whose points
// lie 2 m along the phone's rays through a few screen points, the prop kinds "Cube" (a box
// 0.2 x 0.4 x 0.2 with its mesh on a child) and "VideoScreen" (its video agent on an
// inactive child), the dragger with its icon, touch-gesture controller, outline, free-move
// switch and video toggle, a palette strip and the edit view. The main camera stands
// where the phone does, so taps select what the phone sees there.
#include "platform/engine/Input.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "spatial_map/Dragger.h"
#include "spatial_map/EditViewController.h"
#include "spatial_map/MapMetaManager.h"
#include "spatial_map/MapSession.h"
#include "spatial_map/PropCellController.h"
#include "spatial_map/PropCollection.h"
#include "spatial_map/PropGridController.h"
#include "spatial_map/VideoPlayerAgent.h"
#include "tests/platform/ar/ArFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

using retablo::BoxCollider;
using retablo::Camera;
using retablo::Engine;
using retablo::GameObject;
using retablo::GridLayoutGroup;
using retablo::Image;
using retablo::Input;
using retablo::Mesh;
using retablo::MeshFilter;
using retablo::MeshRenderer;
using retablo::Outline;
using retablo::RectTransform;
using retablo::Ref;
using retablo::Resources;
using retablo::SparseMapController;
using retablo::SparseMapManager;
using retablo::Sprite;
using retablo::Toggle;
using retablo::TouchController;
using retablo::TouchPhase;
using retablo::World;
using retablo::WorldView;

// Screen points (pixels) where the map has a point, and where it has none.
constexpr glm::vec2 kMapA{540, 960};
constexpr glm::vec2 kMapB{540, 500};
constexpr glm::vec2 kOffMap{900, 1700};
// On a unit prop standing on kMapA's point (the ray through kMapA grazes its bottom).
constexpr glm::vec2 kOnPropA{540, 1020};
constexpr glm::vec2 kPalette{100, 100};

inline glm::vec3 MapPoint(glm::vec2 screen) {
    const WorldView view = World::Current().DeviceView();
    return view.position + view.RayDirection({screen.x / 1080.f, screen.y / 1920.f}) * 2.f;
}

class PropTools : public retablo::testing::ArTest {
protected:
    void SetUp() override {
        ArTest::SetUp();
        MapMetaManager::ResetRootForTests();
        rig = retablo::testing::BuildArRig();
        Engine::Instance().BeginBuild();
        GameObject& camera = GameObject::Create("Main Camera");
        camera.AddComponent<Camera>().isMain = true;
        camera.transform().SetPosition(World::Current().DeviceView().position);
        controllerTemplate = &GameObject::Create("MapControllerTemplate").AddComponent<SparseMapController>();

        GameObject& kinds = GameObject::Create("Templates");
        kinds.SetActive(false);
        collection = &GameObject::Create("PropCollection").AddComponent<PropCollection>();
        GameObject& cube = GameObject::Create("Cube", &kinds);
        cube.transform().SetLocalScale({0.2f, 0.4f, 0.2f});
        cube.AddComponent<BoxCollider>();
        GameObject& body = GameObject::Create("Body", &cube);
        body.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(&Mesh::Cube());
        body.AddComponent<MeshRenderer>();
        GameObject& screen = GameObject::Create("VideoScreen", &kinds);
        screen.transform().SetLocalScale({0.3f, 0.2f, 0.02f});
        screen.AddComponent<BoxCollider>();
        screen.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(&Mesh::Quad());
        GameObject& player = GameObject::Create("Player", &screen);
        player.AddComponent<VideoPlayerAgent>();
        player.SetActive(false);
        for (GameObject* k : {&cube, &screen})
            collection->Templets.push_back({Ref<GameObject>(k), Ref<Sprite>(&Resources::Make<Sprite>(k->name()))});

        GameObject& canvas = GameObject::Create("Canvas");
        GameObject& draggerObject = GameObject::Create("Dragger", &canvas);
        draggerObject.AddComponent<RectTransform>();
        GameObject& icon = GameObject::Create("DragIcon", &draggerObject);
        icon.AddComponent<Image>();
        icon.SetActive(false);
        GameObject& gestures = GameObject::Create("Gestures", &draggerObject);
        touch = &gestures.AddComponent<TouchController>();
        GameObject& outline = GameObject::Create("Outline", &kinds);
        outline.AddComponent<MeshFilter>();
        outline.AddComponent<Outline>();
        freeMove = &GameObject::Create("FreeMove", &canvas);
        videoToggle = &GameObject::Create("VideoPlayable", &canvas).AddComponent<Toggle>();
        dragger = &draggerObject.AddComponent<Dragger>();
        dragger->OutlineTemplate = Ref<GameObject>(outline);
        dragger->FreeMove = Ref<GameObject>(freeMove);
        dragger->VideoPlayable = Ref<Toggle>(videoToggle);

        GameObject& cellTemplate = GameObject::Create("PropCell", &kinds);
        cellTemplate.AddComponent<RectTransform>().sizeDelta = {120, 120};
        GameObject& cellIcon = GameObject::Create("Icon", &cellTemplate);
        PropCellController& cell = cellTemplate.AddComponent<PropCellController>();
        cell.Icon = Ref<Image>(cellIcon.AddComponent<Image>());
        GameObject& strip = GameObject::Create("PropGrid", &canvas);
        strip.AddComponent<RectTransform>();
        strip.AddComponent<GridLayoutGroup>();
        grid = &strip.AddComponent<PropGridController>();
        grid->PropCellTemplate = Ref<GameObject>(cellTemplate);
        grid->PropDragger = Ref<Dragger>(dragger);

        GameObject& view = GameObject::Create("EditView", &canvas);
        tips = &GameObject::Create("Tips", &view);
        edit = &view.AddComponent<EditViewController>();
        edit->PropDragger = Ref<Dragger>(dragger);
        edit->Tips = Ref<GameObject>(tips);
        Engine::Instance().EndBuild();
        Frames(1);  // the palette makes its cells
    }
    void TearDown() override {
        MapMetaManager::SetSaveStepHookForTests(nullptr);
        session.reset();
        ArTest::TearDown();
    }

    // Saves map "a" with these props, caches its points and opens it in the edit view.
    void Open(std::vector<MapMeta::PropInfo> props = {}) {
        meta = std::make_shared<MapMeta>(MapSource{"a", "A"}, std::make_shared<MapMeta::PropList>(std::move(props)));
        ASSERT_TRUE(MapMetaManager::Save(*meta));
        SparseMapManager::Store({"a", "A"}, {MapPoint(kMapA), MapPoint(kMapB)});
        metas = {meta};
        session = std::make_unique<MapSession>(rig.worker, &metas);
        session->LoadMapMeta(controllerTemplate, true);
        edit->SetMapSession(session.get());
    }
    // Opens the map, lets it load and localizes it at that pose.
    void OpenLocalized(std::vector<MapMeta::PropInfo> props = {}, glm::vec3 at = {0, 0, 0}, float yaw = 0) {
        Open(std::move(props));
        Frames(1);
        ASSERT_TRUE(rig.worker->Localize("a", at, yaw));
        Frames(1);
    }
    MapSession::MapData& Data() const { return *session->Maps.front(); }
    PropCellController& Cell(int i) const { return *grid->cells.at(static_cast<size_t>(i)); }

    static void Down(glm::vec2 at, bool overUI = false) {
        Input::SetTouch(0, TouchPhase::Began, at, overUI);
        Frames(1);
    }
    static void Move(glm::vec2 to, bool overUI = false) {
        Input::SetTouch(0, TouchPhase::Moved, to, overUI);
        Frames(1);
    }
    static void Lift(glm::vec2 at, bool overUI = false) {
        Input::SetTouch(0, TouchPhase::Ended, at, overUI);
        Frames(1);
    }
    // A press on a palette cell, the finger's way (each point a frame), and the release,
    // whose pointer-up goes to the pressed cell.
    Ref<GameObject> Drag(int cell, const std::vector<std::pair<glm::vec2, bool>>& path) {
        Cell(cell).OnPointerDown({});
        Down(kPalette, true);
        for (auto& [at, overUI] : path) Move(at, overUI);
        Ref<GameObject> made = dragger->candidate;
        EXPECT_TRUE(made) << "no candidate while the cell was held";
        Cell(cell).OnPointerUp({});
        Lift(path.empty() ? kPalette : path.back().first, path.empty() || path.back().second);
        return made;
    }
    // Creates a prop at that screen point and returns it selected.
    GameObject& Place(int cell, glm::vec2 at) {
        GameObject* made = Drag(cell, {{at, false}}).get();
        if (!made || !dragger->selection) throw std::runtime_error("the prop was not placed");
        return *made;
    }

    retablo::testing::ArRig rig;
    SparseMapController* controllerTemplate = nullptr;
    PropCollection* collection = nullptr;
    Dragger* dragger = nullptr;
    TouchController* touch = nullptr;
    GameObject* freeMove = nullptr;
    Toggle* videoToggle = nullptr;
    PropGridController* grid = nullptr;
    EditViewController* edit = nullptr;
    GameObject* tips = nullptr;
    std::shared_ptr<MapMeta> meta;
    std::vector<std::shared_ptr<MapMeta>> metas;
    std::unique_ptr<MapSession> session;
};

}  // namespace SpatialMap_SparseSpatialMap
