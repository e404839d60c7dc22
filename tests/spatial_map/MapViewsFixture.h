/*
 * Runs a test against the real scene with a temporary data folder, so the maps it saves touch
 * nothing else. A test saves its maps first, then calls Open, which loads the scene and runs the
 * frames that show the list. After that the accessors reach the views through
 * ViewManager::Instance without checking it, so they need a loaded scene.
 */
#pragma once
// The SparseSpatialMap scene opened over a data folder of its own, with helpers to reach its
// views and controls.
#include "platform/engine/Application.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Timeline.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"
#include "spatial_map/CreateViewController.h"
#include "spatial_map/MainViewController.h"
#include "spatial_map/MapGridController.h"
#include "spatial_map/MapMetaManager.h"
#include "spatial_map/ViewManager.h"
#include "tests/Fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

using retablo::Application;
using retablo::Button;
using retablo::Engine;
using retablo::EventSystem;
using retablo::FindByPath;
using retablo::PointerEvent;
using retablo::Timeline;
using retablo::TimelineKind;

class MapViews : public retablo::testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "retablo-views-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so pattern has to be a writable
        // string and data is taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        data = pattern;
        store = data + "/SparseSpatialMap";
        Application::SetPersistentDataPath(data);
        MapMetaManager::ResetRootForTests();
    }
    void TearDown() override {
        // The base fixture finishes before the folder is deleted, so the engine is torn down while
        // its data still exists.
        EngineTest::TearDown();
        MapMetaManager::ResetRootForTests();
        Application::Reset();
        std::filesystem::remove_all(data);
    }

    // Saved descriptions, in the order given (the store lists them by name).
    void SaveMaps(const std::vector<std::string>& names) {
        // IDs come from the position: {"Kitchen", "Hall"} is saved as m0 and m1, both without
        // props.
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE(MapMetaManager::Save(MapMeta({std::string("m").append(std::to_string(i)), names[i]}, std::make_shared<MapMeta::PropList>())));
    }
    void Open() {
        ASSERT_TRUE(Engine::Instance().LoadSceneNow("SparseSpatialMap"));
        // the first frame shows the main view, the second lays out its list
        Frames(2);
        // Drops what loading recorded, so PopupTexts reports just the popups a test causes itself.
        Timeline::Clear();
    }

    static ViewManager& Manager() { return *ViewManager::Instance; }
    static MainViewController& Main() { return *Manager().MainView; }
    static MapGridController& Grid() { return *Main().MapGrid; }
    static CreateViewController& Create() { return *Manager().CreateView; }
    static Button& ButtonNamed(const std::string& path) { return *FindByPath(path)->GetComponent<Button>(); }
    // Presses the button directly and runs no frame; a test that needs one calls Frames itself.
    static void Click(const std::string& path) { ButtonNamed(path).Press(); }
    static void Tap(MapCellController& cell) { EventSystem::Execute(cell.gameObject(), PointerEvent::Down); }
    std::vector<std::string> Selected() const {
        std::vector<std::string> names;
        for (auto& m : Manager().selectedMaps()) names.push_back(m->Map.Name);
        return names;
    }
    static std::vector<std::string> PopupTexts() {
        std::vector<std::string> out;
        for (auto& e : Timeline::Seen())
            if (e.kind == TimelineKind::Popup) out.push_back(e.text);
        return out;
    }

    std::string data, store;
};

}  // namespace SpatialMap_SparseSpatialMap
