// A frame of the edit view with 200 props placed in a localized map: with no finger down,
// and with a finger held down placing a new prop from the palette (one hit test of the map
// a frame, the candidate shown on it). The second may cost at most twice the first.
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/ar/World.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "spatial_map/Dragger.h"
#include "spatial_map/EditViewController.h"
#include "spatial_map/MapSession.h"
#include "spatial_map/PropCellController.h"
#include "spatial_map/PropCollection.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
using namespace retablo;
using namespace SpatialMap_SparseSpatialMap;

// The engine is stepped by this fixed time, so the game time a frame covers does not depend on how
// long the frame takes to compute.
constexpr double kFrame = 1.0 / 60;

// What Build hands to a benchmark. The session and the metas are owned here, while the dragger and
// the cell belong to objects of the scene and must not be used once the engine is reset.
struct EditView {
    // Two screen points over points of the map, far enough apart not to share a hit.
    glm::vec2 over[2];
    std::vector<std::shared_ptr<MapMeta>> metas;
    // Declared after metas, whose address it is given, so that it is destroyed before them.
    std::unique_ptr<MapSession> session;
    Dragger* dragger = nullptr;
    PropCellController* cell = nullptr;
};

// The room's feature points as the map, localized where it was built, with 200 cubes on it.
EditView Build() {
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, so each call starts from an empty engine and scene.
    Engine::Reset();
    Engine::Instance().LoadSceneNow("");
    EditView v;
    // The objects are made and their references to each other set between BeginBuild and EndBuild;
    // new wiring of this kind belongs inside the pair.
    Engine::Instance().BeginBuild();
    GameObject& s = GameObject::Create("ARSession");
    ARSession& ar = s.AddComponent<ARSession>();
    GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
    ar.worldRoot = Ref<WorldRootController>(GameObject::Create("WorldRoot", &s).AddComponent<WorldRootController>());
    SparseMapWorker& worker = GameObject::Create("SparseWorker", &s).AddComponent<SparseMapWorker>();
    GameObject& cameraObject = GameObject::Create("Main Camera");
    cameraObject.AddComponent<Camera>().isMain = true;
    ar.renderCamera = Ref<Camera>(cameraObject.GetComponent<Camera>());
    SparseMapController& controllerTemplate = GameObject::Create("MapController").AddComponent<SparseMapController>();

    GameObject& kinds = GameObject::Create("Templates");
    // Cube and Outline are made under this inactive object because they are handed on as
    // templates, not meant as props standing in the room.
    kinds.SetActive(false);
    GameObject& cube = GameObject::Create("Cube", &kinds);
    cube.transform().SetLocalScale(glm::vec3(0.2f));
    cube.AddComponent<BoxCollider>();
    cube.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(&Mesh::Cube());
    PropCollection& collection = GameObject::Create("PropCollection").AddComponent<PropCollection>();
    collection.Templets.push_back({Ref<GameObject>(cube), Ref<Sprite>(&Resources::Make<Sprite>("Icons/Cube"))});
    GameObject& outline = GameObject::Create("Outline", &kinds);
    outline.AddComponent<MeshFilter>();
    outline.AddComponent<Outline>();

    GameObject& canvas = GameObject::Create("Canvas");
    GameObject& draggerObject = GameObject::Create("Dragger", &canvas);
    draggerObject.AddComponent<RectTransform>();
    GameObject& icon = GameObject::Create("DragIcon", &draggerObject);
    icon.AddComponent<Image>();
    icon.SetActive(false);
    GameObject::Create("Gestures", &draggerObject).AddComponent<TouchController>();
    v.dragger = &draggerObject.AddComponent<Dragger>();
    v.dragger->OutlineTemplate = Ref<GameObject>(outline);
    GameObject& cellObject = GameObject::Create("PropCell", &canvas);
    cellObject.AddComponent<RectTransform>();
    v.cell = &cellObject.AddComponent<PropCellController>();
    v.cell->SetData(collection.Templets[0]);
    EditViewController& edit = GameObject::Create("EditView", &canvas).AddComponent<EditViewController>();
    edit.PropDragger = Ref<Dragger>(v.dragger);
    Engine::Instance().EndBuild();

    // The world's points are stored under the id "room", the same id the meta below gives as its
    // source, so this has to come before the session loads that meta.
    SparseMapManager::Store({"room", "Room"}, World::Current().points);
    auto props = std::make_shared<MapMeta::PropList>();
    // A grid of 20 columns and 10 rows, 0.2 apart, all at height 0.1: x runs from -2 to 1.8 and z
    // from 1 to 2.8. Prop 45 is in column 5 of row 2, at x = -1, z = 1.4.
    for (int i = 0; i < 200; ++i)
        props->push_back({"Cube", {(i % 20) * 0.2f - 2, 0.1f, (i / 20) * 0.2f + 1}, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f}});
    v.metas = {std::make_shared<MapMeta>(MapSource{"room", "Room"}, props)};
    v.session = std::make_unique<MapSession>(&worker, &v.metas);
    v.session->LoadMapMeta(&controllerTemplate, true);
    edit.SetMapSession(v.session.get());
    // These frames give the map time to localize before points are projected through the camera
    // below; Check reports it if they were not enough.
    for (int i = 0; i < 3; ++i) Engine::Instance().RunFrame(kFrame);
    int found = 0;
    const WorldView view = World::Current().DeviceView();
    for (const glm::vec3& p : World::Current().points) {
        if (found == 2 || !World::Current().Visible(view, p)) continue;
        const glm::vec3 screen = Camera::main()->WorldToScreenPoint(p);
        // Points near or beyond the edges are passed over, so the finger stays well inside the
        // view.
        if (screen.x < 100 || screen.x > 980 || screen.y < 300 || screen.y > 1600) continue;
        // With the first point at (400, 900), one at (500, 1000) is about 141 pixels away and is
        // skipped; one at (600, 900) is exactly 200 away and is taken.
        if (found == 1 && glm::distance(glm::vec2(screen), v.over[0]) < 200) continue;
        v.over[found++] = glm::vec2(screen);
    }
    return v;
}

// A frame without the map or its props would look cheap and spoil the comparison. After
// SkipWithError the timed loop is not entered, but the rest of the benchmark function still runs.
void Check(benchmark::State& state, const EditView& v) {
    if (!v.session->MapWorker->LocalizedMap() || v.session->Maps[0]->Props.size() != 200)
        state.SkipWithError("the map is not localized with its 200 props");
}

void BM_EditViewFrameFingerUp(benchmark::State& state) {
    EditView v = Build();
    Check(state, v);
    for (auto _ : state) Engine::Instance().RunFrame(kFrame);
    // The session was given a pointer to the worker, a component of the scene, so it goes before
    // the scene does.
    v.session.reset();
    Engine::Reset();
}
BENCHMARK(BM_EditViewFrameFingerUp)->Unit(benchmark::kMicrosecond);

// The finger moves between two points over the map each frame.
void BM_EditViewFramePlacing(benchmark::State& state) {
    EditView v = Build();
    Check(state, v);
    // The drag is started from the palette cell, then the finger goes down and one frame runs, all
    // before timing begins, so the loop measures only a drag already under way.
    v.dragger->StartCreate(v.cell);
    Input::SetTouch(0, TouchPhase::Began, v.over[0]);
    Engine::Instance().RunFrame(kFrame);
    long shown = 0;
    bool left = false;
    for (auto _ : state) {
        // Flipped before it is used, so the first timed frame moves to over[1], away from where
        // the finger went down, and no frame repeats the position of the one before.
        left = !left;
        Input::SetTouch(0, TouchPhase::Moved, v.over[left ? 1 : 0]);
        Engine::Instance().RunFrame(kFrame);
        shown += v.dragger->candidate && v.dragger->candidate->activeSelf();
    }
    // Averaged over the iterations: 1 means the candidate was shown in every timed frame, and 0.5
    // that half of them did not do the work being measured.
    state.counters["shown"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
    v.session.reset();
    Engine::Reset();
}
BENCHMARK(BM_EditViewFramePlacing)->Unit(benchmark::kMicrosecond);

}  // namespace
