#pragma once
// An AR session with its motion tracker, world root and sparse-map worker, and a cloud
// service folder of its own, for each test.
#include "platform/ar/CloudMaps.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/ar/World.h"
#include "platform/engine/Application.h"
#include "platform/engine/Screen.h"
#include "tests/Fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace retablo::testing {

struct ArRig {
    ARSession* session = nullptr;
    MotionTrackerCamera* tracker = nullptr;
    WorldRootController* root = nullptr;
    SparseMapWorker* worker = nullptr;
};

// The session object "ARSession" with "MotionTracker", "WorldRoot" and "SparseWorker" under it.
inline ArRig BuildArRig() {
    ArRig rig;
    Engine::Instance().BeginBuild();
    GameObject& s = GameObject::Create("ARSession");
    rig.session = &s.AddComponent<ARSession>();
    rig.tracker = &GameObject::Create("MotionTracker", &s).AddComponent<MotionTrackerCamera>();
    rig.root = &GameObject::Create("WorldRoot", &s).AddComponent<WorldRootController>();
    rig.worker = &GameObject::Create("SparseWorker", &s).AddComponent<SparseMapWorker>();
    rig.session->worldRoot = Ref<WorldRootController>(rig.root);
    Engine::Instance().EndBuild();
    return rig;
}

inline SparseMapController& MakeController(const std::string& name, SparseMapController::DataSource source,
                                           SparseMapWorker* worker, const std::string& id = "") {
    SparseMapController& c = GameObject::Create(name).AddComponent<SparseMapController>();
    c.SourceType = source;
    c.MapManagerSource = {id, name};
    c.SetMapWorker(worker);
    return c;
}

class ArTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "retablo-ar-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        data = pattern;
        cloud = data + "/cloud";
        Application::SetPersistentDataPath(data);
        Screen::SetSize(1080, 1920);  // what the view's aspect is worked out from
    }
    void TearDown() override {
        EngineTest::TearDown();
        Application::Reset();
        std::filesystem::remove_all(data);
    }
    std::string data, cloud;
};

}  // namespace retablo::testing
