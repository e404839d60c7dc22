// The surface and motion tracking demos: read-outs, gestures, the one-finger move on the
// surface and the center-mode switch, each scene as it is built.
#include "demos/MotionTracking/UIController.h"
#include "demos/MotionTracking_ImageTarget/UIController.h"
#include "demos/SurfaceTracking/UIController.h"
#include "demos/SurfaceTracking_ImageTarget/UIController.h"
#include "platform/engine/Input.h"
#include "platform/engine/Registry.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

// Loads the tracking demo scenes and checks the text, gesture switches, model position and center
// mode their controllers produce. A test loads a scene, writes simulated state into
// ARSimulation::Current(), the session or Input, runs Frames so the controller's update sees it,
// and then reads the result. The state must be set after the load and before the frames it is
// meant for. The center-mode tests need no frames: they call the controller's operation directly
// and read the session at once.
class TrackingDemo : public testing::EngineTest {
protected:
    // C can't be deduced and must be the controller type from the loaded scene's own namespace,
    // since four distinct classes share the name UIController.
    template <class C>
    C& Load(const char* scene) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(Engine::Instance().LoadSceneNow(scene));
        return *GameObject::Find("UIController")->GetComponent<C>();
    }
    // Drops i leading lines, then cuts at the next newline: for "a\nb\nc" and i = 1 it keeps
    // "b\nc" and returns "b". On the last line find gives npos, npos + 1 wraps to 0 and the text
    // stays whole, so an i past the end returns the last line again.
    static std::string Line(const std::string& text, int i) {
        std::string s = text;
        for (int k = 0; k < i; ++k) s = s.substr(s.find('\n') + 1);
        return s.substr(0, s.find('\n'));
    }
};

TEST_F(TrackingDemo, TheLongFormShowsDashesBeforeADeviceAndWithoutAWorldRoot) {
    auto& ui = Load<MotionTracking::UIController>("MotionTracking");
    ARSimulation::Current().deviceType.reset();
    ui.Session->worldRoot = nullptr;
    Frames(2);
    // Compared as a whole, so tabs, the blank line and the order of the instructions count too.
    EXPECT_EQ(ui.Status->text,
              "VIO Device Type: -\nTracking Status: -\nCenterMode: Camera\n\nGesture Instruction\n"
              "\tMove in View: One Finger Move\n\tMove Near/Far: Two Finger Vertical Move\n"
              "\tRotate: Two Finger Horizontal Move\n\tScale: Two Finger Pinch");
    // Restoring both in the same running scene shows that the read-out follows the current state
    // and isn't fixed at load.
    ARSimulation::Current().deviceType = MotionTrackerDeviceType::AndroidService;
    ui.Session->worldRoot = Ref<WorldRootController>(GameObject::Find("WorldRoot")->GetComponent<WorldRootController>());
    Frames(1);
    EXPECT_EQ(Line(ui.Status->text, 0), "VIO Device Type: AndroidService");
    EXPECT_EQ(Line(ui.Status->text, 1), "Tracking Status: Tracking");
}

TEST_F(TrackingDemo, GesturesAreSwitchedForTheModelThroughTheMainCamera) {
    struct Want {
        const char* scene;
        bool one, two;
    };
    // Both drags are off in the surface scenes, where the controller itself moves the model with
    // one finger; the motion scenes leave dragging to the TouchController.
    for (Want w : {Want{"SurfaceTracking", false, false}, Want{"SurfaceTracking_ImageTarget", false, false},
                   Want{"MotionTracking", true, true}, Want{"MotionTracking_ImageTarget", true, true}}) {
        SCOPED_TRACE(w.scene);
        ASSERT_TRUE(Engine::Instance().LoadSceneNow(w.scene));
        auto* touch = GameObject::Find("Model")->GetComponent<TouchController>();
        EXPECT_TRUE(touch->isOn());
        EXPECT_EQ(touch->target.get(), GameObject::Find("Model"));
        EXPECT_EQ(touch->camera.get(), Camera::main());
        EXPECT_EQ(touch->oneFingerDrag, w.one);
        EXPECT_EQ(touch->twoFingerDrag, w.two);
        EXPECT_TRUE(touch->twoFingerScale);
        EXPECT_TRUE(touch->twoFingerRotate);
    }
}

// Each stage spoils one condition and expects the model to stay at its start, before the one move
// that meets them all.
TEST_F(TrackingDemo, OnlyOneMovingFingerOffTheInterfaceMovesTheModelOntoTheSurface) {
    auto& ui = Load<SurfaceTracking::UIController>("SurfaceTracking");
    GameObject& model = *GameObject::Find("Model");
    const glm::vec3 start = model.transform().position();
    ARSimulation::Current().cameraFrames = false;
    Input::SetTouch(0, TouchPhase::Began, {540, 300});
    Frames(1);
    Input::SetTouch(0, TouchPhase::Moved, {700, 200});
    Frames(1);
    // Guards the check below it: with parameters present, an unmoved model would prove something
    // else.
    ASSERT_FALSE(ui.Session->FrameCameraParameters());
    EXPECT_EQ(model.transform().position(), start) << "before camera parameters";
    ARSimulation::Current().cameraFrames = true;
    // No new SetTouch here: the finger stays down at its last point, so the camera is back but
    // nothing moves.
    Frames(1);  // resting
    EXPECT_EQ(model.transform().position(), start) << "a resting finger";
    Input::SetTouch(0, TouchPhase::Moved, {700, 220}, true);
    Frames(1);
    EXPECT_EQ(model.transform().position(), start) << "a finger on the interface";
    // Leaves out the interface flag again, so from here only the second finger can hold the model
    // back.
    Input::SetTouch(0, TouchPhase::Moved, {700, 200});
    Input::SetTouch(1, TouchPhase::Began, {300, 200});
    Frames(1);
    Input::SetTouch(0, TouchPhase::Moved, {720, 200});
    Input::SetTouch(1, TouchPhase::Moved, {320, 200});
    Frames(1);
    EXPECT_EQ(model.transform().position(), start) << "two fingers";
    // The lift gets a frame of its own, so that the next move is made by one finger alone.
    Input::SetTouch(1, TouchPhase::Ended, {320, 200});
    Frames(1);
    Input::SetTouch(0, TouchPhase::Moved, {700, 200});
    Frames(1);
    const glm::vec3 p = model.transform().position();
    EXPECT_NE(p, start);
    EXPECT_NEAR(p.y, 0.75f, 1e-4f) << "on the table top";
    // A point whose ray meets no horizontal surface leaves it there.
    Input::SetTouch(0, TouchPhase::Moved, {540, 1800});
    Frames(1);
    EXPECT_EQ(model.transform().position(), p);
}

// Each scene's controller is one configured base: it shows the fields and operations of
// its own scene, and no other's.
TEST_F(TrackingDemo, EachControllerShowsTheFieldsOfItsScene) {
    struct Want {
        const char* scene;
        const char* object;
        std::vector<std::string> fields, operations;
    };
    const std::vector<std::string> common{"Status", "Session", "TouchControl"};
    // Appends a scene's own fields after the common ones; the order matters, as the vectors are
    // compared element by element.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = common;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<std::string> cycle{"SwitchCenterMode"};
    const Want wants[] = {
        {"SurfaceTracking", "UIController", with({"tracker"}), cycle},
        {"SurfaceTracking_ImageTarget", "UIController", with({"tracker", "controllerNamecard"}), cycle},
        {"MotionTracking", "UIController", with({"vioCamera"}), cycle},
        {"MotionTracking_ImageTarget", "UIController", with({"vioCamera", "controllerNamecard"}), cycle},
        {"MapBuilding_Sparse", "MapBuilding_SparseSample", with({"vioCamera", "sparse", "onSparse"}), {}},
        {"MapBuilding_Sparse_Dense", "MapBuilding_Sparse_DenseSample",
         with({"vioCamera", "sparse", "dense", "onSparse", "onDense", "moveOnSparse"}), {"SwitchMoveLocation"}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.scene);
        ASSERT_TRUE(Engine::Instance().LoadSceneNow(w.scene));
        GameObject* object = GameObject::Find(w.object);
        ASSERT_NE(object, nullptr);
        const ClassInfo* cls = nullptr;
        // An object may carry several behaviours, and one without registered class info gives
        // null; the one wanted is registered under the object's own name.
        for (auto* b : object->GetComponents<Behaviour>())
            if (const ClassInfo* c = Registry::Of(*b); c && c->name == w.object) cls = c;
        ASSERT_NE(cls, nullptr);
        // The scene's namespace tells same-named controllers apart, as in
        // "MotionTracking::UIController".
        EXPECT_EQ(cls->qualifiedName, std::string(w.scene) + "::" + w.object);
        std::vector<std::string> fields, operations;
        for (auto& f : cls->fields) fields.push_back(f.name);
        for (auto& o : cls->operations) operations.push_back(o.name);
        // Equality of the full lists also fails on an extra field, such as one belonging to
        // another scene.
        EXPECT_EQ(fields, w.fields);
        EXPECT_EQ(operations, w.operations);
    }
}

// One press: the scene to load, the mode set beforehand, the mode expected after it, and whether
// the session must then have a center target.
struct CycleCase {
    const char* name;
    const char* scene;
    CenterMode from, to;
    bool pointsAtTarget;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class CenterModeCycle : public TrackingDemo, public ::testing::WithParamInterface<CycleCase> {};

// Puts the session straight into the starting mode, so each step is tested without pressing
// through the ones before it.
template <class C>
void Switch(CenterMode from, CycleCase c) {
    auto* ui = GameObject::Find("UIController")->GetComponent<C>();
    ui->Session->centerMode = from;
    ui->SwitchCenterMode();
    EXPECT_EQ(ui->Session->centerMode, c.to);
    if (c.pointsAtTarget) {
        EXPECT_EQ(ui->Session->centerTarget.get(), GameObject::Find("ImageTarget")->GetComponent<ImageTargetController>());
    } else {
        // Modes other than SpecificTarget must leave the session without a target in these cases.
        EXPECT_FALSE(ui->Session->centerTarget);
    }
}

TEST_P(CenterModeCycle, OnePressGoesToTheNextModeOfItsCycle) {
    const CycleCase c = GetParam();
    ASSERT_TRUE(Engine::Instance().LoadSceneNow(c.scene));
    // A std::string makes the comparisons below compare text, not pointers. A case for a further
    // scene needs its own line here to be checked.
    const std::string scene = c.scene;
    if (scene == "SurfaceTracking") Switch<SurfaceTracking::UIController>(c.from, c);
    if (scene == "MotionTracking") Switch<MotionTracking::UIController>(c.from, c);
    if (scene == "SurfaceTracking_ImageTarget") Switch<SurfaceTracking_ImageTarget::UIController>(c.from, c);
    if (scene == "MotionTracking_ImageTarget") Switch<MotionTracking_ImageTarget::UIController>(c.from, c);
}

using CM = CenterMode;
// Without an image target the cycle is Camera and WorldRoot, and modes outside it lead back in:
// FirstTarget and ExternalControl to Camera, SpecificTarget to WorldRoot. With one, Camera leads
// to SpecificTarget, WorldRoot and ExternalControl to FirstTarget, and FirstTarget to Camera.
INSTANTIATE_TEST_SUITE_P(
    Scenes, CenterModeCycle,
    ::testing::Values(CycleCase{"SurfaceCameraToWorldRoot", "SurfaceTracking", CM::Camera, CM::WorldRoot, false},
                      CycleCase{"SurfaceWorldRootToCamera", "SurfaceTracking", CM::WorldRoot, CM::Camera, false},
                      CycleCase{"MotionFirstTargetToCamera", "MotionTracking", CM::FirstTarget, CM::Camera, false},
                      CycleCase{"MotionSpecificTargetToWorldRoot", "MotionTracking", CM::SpecificTarget, CM::WorldRoot, false},
                      CycleCase{"MotionExternalToCamera", "MotionTracking", CM::ExternalControl, CM::Camera, false},
                      CycleCase{"TargetCameraToSpecificTarget", "MotionTracking_ImageTarget", CM::Camera,
                                CM::SpecificTarget, true},
                      CycleCase{"TargetWorldRootToFirstTarget", "SurfaceTracking_ImageTarget", CM::WorldRoot,
                                CM::FirstTarget, false},
                      CycleCase{"TargetExternalToFirstTarget", "MotionTracking_ImageTarget", CM::ExternalControl,
                                CM::FirstTarget, false},
                      CycleCase{"TargetFirstTargetToCamera", "SurfaceTracking_ImageTarget", CM::FirstTarget,
                                CM::Camera, false}),
    testing::ByName());

}  // namespace
}  // namespace retablo
