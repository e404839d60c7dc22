// The map dock on a fixture panel: a left strip of 0.3 of a 1080-pixel screen (324 units
// wide, so out of view at -(324 + 10.8)), stepped at 0.02 s a frame: 21.6 units a step.
#include "spatial_map/MapDockController.h"

#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using retablo::testing::EngineTest;

constexpr double kStep = 0.02;
// A full slide is 334.8 / 21.6 = 15.5 steps, so it takes 16 frames and the last one is cut short.
constexpr float kOut = -334.8f;

void Step(int n = 1) {
    for (int i = 0; i < n; ++i) Engine::Instance().RunFrame(kStep);
}

// A finger down for one frame, then lifted in the next.
void Tap(bool overInterface = false, int finger = 0) {
    // Exactly one frame runs with the finger down, so on return a slide started by the tap has
    // made one step. The lift is only set here and takes effect in the caller's next frame.
    Input::SetTouch(finger, TouchPhase::Began, {700, 900}, overInterface);
    Step();
    Input::SetTouch(finger, TouchPhase::Ended, {700, 900}, overInterface);
}

class Dock : public EngineTest {
protected:
    // The panel's anchors, the button and OpenButton must all be in place before the first frame,
    // which runs last. With sizeDelta zero the panel is exactly its anchored strip, so both
    // offsets start at 0, and the inactive button stands for a panel in view.
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(1080, 1920);
        GameObject& panelObject = GameObject::Create("MapDock");
        panel = &panelObject.AddComponent<RectTransform>();
        panel->anchorMin = {0, 0};
        panel->anchorMax = {0.3f, 1};
        panel->sizeDelta = {0, 0};
        GameObject& open = GameObject::Create("OpenDock");
        button = &open.AddComponent<Button>();
        open.SetActive(false);
        dock = &panelObject.AddComponent<MapDockController>();
        dock->OpenButton = Ref<Button>(button);
        Step();
    }
    void TearDown() override {
        Screen::SetSize(1080, 1920);
        EngineTest::TearDown();
    }
    // Both offsets get the same x, which moves the panel without changing its anchored width. The
    // y values are kept.
    void PlaceAt(float x) {
        panel->SetOffsetMin({x, panel->offsetMin().y});
        panel->SetOffsetMax({x, panel->offsetMax().y});
    }
    float X() const { return panel->offsetMax().x; }
    bool ButtonShown() const { return button->gameObject().activeSelf(); }

    RectTransform* panel = nullptr;
    Button* button = nullptr;
    MapDockController* dock = nullptr;
};

TEST_F(Dock, ATapSlidesThePanelOutAtOneScreenWidthASecondAndShowsTheButtonAFrameAfterItArrives) {
    Tap();
    EXPECT_FLOAT_EQ(X(), -21.6f);
    EXPECT_FLOAT_EQ(panel->offsetMin().x, -21.6f);
    // The tap's own frame was the first step, so these 14 make 15: the panel is at -324, still
    // 10.8 short of the edge.
    Step(14);
    EXPECT_NEAR(X(), -15 * 21.6f, 1e-3);
    EXPECT_FALSE(ButtonShown());
    Step();  // 16 steps would pass the edge: clamped there
    EXPECT_FLOAT_EQ(X(), kOut);
    EXPECT_FLOAT_EQ(panel->offsetMin().x, kOut);
    EXPECT_FALSE(ButtonShown());
    Step();
    EXPECT_TRUE(ButtonShown());
    EXPECT_EQ(panel->rect().width, 324);
    EXPECT_EQ(panel->offsetMin().y, 0);
    EXPECT_EQ(panel->offsetMax().y, 0);
}

// The button's active state picks the direction: shown means out, so this tap slides the panel in.
TEST_F(Dock, ATapWhileTheButtonShowsBringsThePanelBackToZero) {
    PlaceAt(kOut);
    button->gameObject().SetActive(true);
    Tap();
    EXPECT_FALSE(ButtonShown());  // from the first step
    EXPECT_NEAR(X(), kOut + 21.6f, 1e-3);
    // With the tap's step these make 16. After 15 the panel is at -10.8, and a whole step more
    // would put it at +10.8, so the last one must stop at 0.
    Step(15);
    EXPECT_FLOAT_EQ(X(), 0);
    EXPECT_FLOAT_EQ(panel->offsetMin().x, 0);
    Step(5);
    EXPECT_FLOAT_EQ(X(), 0);
    EXPECT_FALSE(ButtonShown());
}

TEST_F(Dock, SlidesThatFindThePanelWhereTheyLeadEndAtOnce) {
    dock->ShowAndHide(true);  // already in view: only hides the button
    EXPECT_EQ(X(), 0);
    PlaceAt(kOut);
    // No frame runs between this call and the check, so the slide's first step happens inside the
    // call.
    dock->ShowAndHide(false);  // already out: shows the button in its first step
    EXPECT_TRUE(ButtonShown());
    Step(3);
    EXPECT_FLOAT_EQ(X(), kOut);
}

// A tap during a slide starts Hide from where the panel is, whichever way it went: the
// button is hidden during both slides.
TEST_F(Dock, ATapDuringASlideSendsThePanelOutFromWhereItIs) {
    Tap();
    Step(4);
    const float out = X();
    EXPECT_NEAR(out, -5 * 21.6f, 1e-3);
    Tap();
    // One step further, not two: had the first slide gone on beside the second, the panel would
    // have moved 43.2.
    EXPECT_NEAR(X(), out - 21.6f, 1e-3);

    Step(20);
    ASSERT_TRUE(ButtonShown());
    Tap();  // in
    Step(2);
    const float in = X();
    EXPECT_NEAR(in, kOut + 3 * 21.6f, 1e-3);
    Tap();  // the button is hidden while moving in: out again
    EXPECT_NEAR(X(), in - 21.6f, 1e-3);
}

// The input is a plain function pointer, so the lambdas below can capture nothing and work only
// through the free helpers and the static Input calls.
struct NoToggle {
    const char* name;
    RuntimePlatform platform;
    void (*input)();
};

class DockIgnores : public Dock, public ::testing::WithParamInterface<NoToggle> {};

TEST_P(DockIgnores, InputThatIsNoFreeTap) {
    // The platform comes first because some inputs run frames themselves.
    Application::SetPlatform(GetParam().platform);
    GetParam().input();
    Step(3);
    EXPECT_EQ(X(), 0);
    EXPECT_FALSE(ButtonShown());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DockIgnores,
    ::testing::Values(
        NoToggle{"touch on the interface", RuntimePlatform::Android, [] { Tap(true); }},
        NoToggle{"touch held from an earlier frame", RuntimePlatform::Android,
                 [] {
                     Input::SetTouch(0, TouchPhase::Began, {5, 5}, true);
                     Step();
                     // The finger has left the interface by now, but only a touch that begins over
                     // free space counts, so neither later phase starts a slide.
                     Input::SetTouch(0, TouchPhase::Moved, {500, 500}, false);
                     Step();
                     Input::SetTouch(0, TouchPhase::Stationary, {500, 500}, false);
                 }},
        NoToggle{"first touch on the interface, second free", RuntimePlatform::Android,
                 [] {
                     Input::SetTouch(0, TouchPhase::Began, {5, 5}, true);
                     Input::SetTouch(1, TouchPhase::Began, {500, 500}, false);
                 }},
        NoToggle{"click on the interface in the editor", RuntimePlatform::Editor,
                 [] { Input::SetMouse(Input::MouseAction::Down, {500, 500}, true); }},
        NoToggle{"click on a phone", RuntimePlatform::Android,
                 [] { Input::SetMouse(Input::MouseAction::Down, {500, 500}); }}),
    retablo::testing::ByName{});

TEST_F(Dock, AFreeClickTogglesOnDesktopPlayers) {
    for (RuntimePlatform p : {RuntimePlatform::Editor, RuntimePlatform::Windows, RuntimePlatform::OSX}) {
        Application::SetPlatform(p);
        PlaceAt(0);
        Input::SetMouse(Input::MouseAction::Down, {500, 500});
        Step();
        Input::SetMouse(Input::MouseAction::Up, {500, 500});
        EXPECT_FLOAT_EQ(X(), -21.6f) << static_cast<int>(p);
        // A slide left running would add its own step to the next pass, which expects exactly one
        // step from 0.
        dock->StopAllRoutines();
    }
}

TEST_F(Dock, DeactivatingThePanelEndsTheSlide) {
    Tap();
    dock->gameObject().SetActive(false);
    Step(3);
    dock->gameObject().SetActive(true);
    Step(3);
    // The slide neither runs while the panel is off nor resumes afterwards: three more steps would
    // have brought it to -86.4.
    EXPECT_FLOAT_EQ(X(), -21.6f);
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
