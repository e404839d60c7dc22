// Dragging the small video screen with one finger, and turning models under the virtual
// axis, on fixture scenes of their own.
#include "guide/Rotacion.h"
#include "guide/Touch_Behaviour.h"
#include "guide/VideoPlayer_Behaviour.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <fmt/format.h>

#include <glm/gtc/epsilon.hpp>

namespace BodyGuide {

using namespace retablo;

namespace {

using retablo::testing::EngineTest;

// Every frame here is one physics step.
constexpr double kStep = 0.02;

class ScreenSize : public EngineTest {
protected:
    void TearDown() override {
        Screen::SetSize(1080, 1920);
        EngineTest::TearDown();
    }
};

struct Bounds {
    int w, h;
    float xMin, xMax, yMin, yMax;
};
class DragBounds : public ScreenSize, public ::testing::WithParamInterface<Bounds> {};

TEST_P(DragBounds, AreWholePixelsOfTheDisplayTakenOnTheFirstFrame) {
    const Bounds b = GetParam();
    Screen::SetSize(b.w, b.h);
    Touch_Behaviour& t = GameObject::Create("Screen").AddComponent<Touch_Behaviour>();
    Frames(1);
    Screen::SetSize(2000, 2000);  // later sizes change nothing
    Frames(1);
    EXPECT_EQ(t.xMin, b.xMin);
    EXPECT_EQ(t.xMax, b.xMax);
    EXPECT_EQ(t.yMin, b.yMin);
    EXPECT_EQ(t.yMax, b.yMax);
}

INSTANTIATE_TEST_SUITE_P(Displays, DragBounds,
                         ::testing::Values(Bounds{1081, 1920, 216, 864, 384, 1536}, Bounds{1080, 2340, 216, 864, 468, 1872},
                                           Bounds{99, 4, 19, 79, 0, 3}),
                         [](const auto& info) { return fmt::format("{}x{}", info.param.w, info.param.h); });

// A 1000 x 1000 display (bounds 200 to 800); the screen, 200 x 100, at (500, 500); another
// collider at (100, 100).
class Drag : public ScreenSize {
protected:
    void SetUp() override {
        ScreenSize::SetUp();
        Screen::SetSize(1000, 1000);
        GameObject& app = GameObject::Create("App");
        panel = &app.AddComponent<VideoPlayer_Behaviour>();
        GameObject& plusObject = GameObject::Create("ButtonMas");
        plusObject.AddComponent<Image>();
        plus = &plusObject.AddComponent<Button>();
        screen = &GameObject::Create("PantallaVideo");
        screen->transform().SetPosition({500, 500, 0});
        screen->AddComponent<BoxCollider2D>().size = {200, 100};
        body = &screen->AddComponent<Rigidbody2D>();
        drag = &screen->AddComponent<Touch_Behaviour>();
        drag->_videoPlayerBehaviour = Ref<VideoPlayer_Behaviour>(panel);
        drag->_buttonPlus = Ref<Button>(plus);
        GameObject& other = GameObject::Create("Otro");
        other.transform().SetPosition({100, 100, 0});
        other.AddComponent<BoxCollider2D>().size = {50, 50};
        Step();
    }
    static void Step(int n = 1) { Frames(n, kStep); }
    // Gives the touch, then runs the frame that sees it and the one whose physics step moves.
    static void Finger(TouchPhase phase, float x, float y, int finger = 0) {
        Input::SetTouch(finger, phase, {x, y});
        Step(2);
    }
    glm::vec2 At() const { return glm::vec2(screen->transform().position()); }
    bool PlusDimmed() const { return !plus->interactable && plus->image()->color == kButtonDimmed; }
    bool PlusLit() const { return plus->interactable && plus->image()->color == kButtonEnabled; }

    VideoPlayer_Behaviour* panel = nullptr;
    Button* plus = nullptr;
    GameObject* screen = nullptr;
    Rigidbody2D* body = nullptr;
    Touch_Behaviour* drag = nullptr;
};

TEST_F(Drag, TheScreenKeepsItsOffsetToTheFingerWithinTheBounds) {
    Finger(TouchPhase::Began, 550, 510);  // 50 right of and 10 above the screen's centre
    EXPECT_TRUE(drag->moveAllowed);
    EXPECT_FALSE(panel->stateDrag);
    EXPECT_EQ(At(), glm::vec2(500, 500));
    Finger(TouchPhase::Moved, 580, 530);
    EXPECT_EQ(At(), glm::vec2(530, 520));
    EXPECT_TRUE(panel->stateDrag);
    EXPECT_TRUE(PlusDimmed());

    // Walked out in small moves (so it stays over the screen), the screen stops at 80 % of
    // the display while the finger goes on, then comes back with it.
    for (float x = 610, y = 560; x <= 880; x += 30, y += 30) Finger(TouchPhase::Moved, x, y);
    Finger(TouchPhase::Moved, 895, 845);
    EXPECT_EQ(At(), glm::vec2(800, 800));
    Finger(TouchPhase::Moved, 840, 760);
    EXPECT_EQ(At(), glm::vec2(790, 750));
    Finger(TouchPhase::Moved, 760, 700);  // and the lower bounds hold as well
    for (float x = 730, y = 670; x >= 150; x -= 30, y -= 30) Finger(TouchPhase::Moved, x, y);
    EXPECT_EQ(At(), glm::vec2(200, 200));

    body->velocity = {5, 5};
    Finger(TouchPhase::Ended, 150, 150);
    EXPECT_FALSE(drag->moveAllowed);
    EXPECT_FALSE(panel->stateDrag);
    EXPECT_EQ(body->velocity, glm::vec2(0, 0));
    EXPECT_TRUE(PlusLit());
}

TEST_F(Drag, TheScreenFollowsOnlyWhileTheFingerIsOverSomeCollider) {
    Finger(TouchPhase::Began, 500, 500);
    Finger(TouchPhase::Moved, 520, 500);
    EXPECT_EQ(At(), glm::vec2(520, 500));
    Finger(TouchPhase::Moved, 700, 500);  // off the screen, which lies at x 420 to 620
    EXPECT_EQ(At(), glm::vec2(520, 500));
    EXPECT_TRUE(drag->moveAllowed);
    Finger(TouchPhase::Moved, 110, 100);  // over another collider: the screen jumps there
    EXPECT_EQ(At(), glm::vec2(200, 200));
}

TEST_F(Drag, ATouchThatBeginsOffEveryColliderNeverDrags) {
    Finger(TouchPhase::Began, 300, 300);
    Finger(TouchPhase::Moved, 500, 500);
    Finger(TouchPhase::Moved, 510, 500);
    EXPECT_FALSE(drag->moveAllowed);
    EXPECT_FALSE(panel->stateDrag);
    EXPECT_EQ(At(), glm::vec2(500, 500));
}

TEST_F(Drag, TwoFingersChangeNothingAndTheDragGoesOnWhenOneIsLeft) {
    Finger(TouchPhase::Began, 500, 500);
    Finger(TouchPhase::Moved, 510, 500);
    Finger(TouchPhase::Began, 900, 900, 1);
    Input::SetTouch(0, TouchPhase::Moved, {560, 500});
    Input::SetTouch(1, TouchPhase::Ended, {900, 900});
    Step(2);
    EXPECT_EQ(At(), glm::vec2(510, 500));  // two touches in that frame still
    Finger(TouchPhase::Moved, 540, 500);
    EXPECT_EQ(At(), glm::vec2(540, 500));
    Finger(TouchPhase::Began, 900, 900, 1);
    Input::SetTouch(0, TouchPhase::Ended, {540, 500});
    Step(2);
    EXPECT_TRUE(panel->stateDrag);  // the end was seen with two fingers down
    Finger(TouchPhase::Ended, 900, 900, 1);  // the one left lifts: that ends it
    EXPECT_FALSE(panel->stateDrag);
    EXPECT_TRUE(PlusLit());
}

TEST_F(Drag, ACancelledTouchLeavesTheDragAsItIs) {
    Finger(TouchPhase::Began, 500, 500);
    Finger(TouchPhase::Moved, 510, 500);
    Finger(TouchPhase::Canceled, 510, 500);
    EXPECT_TRUE(drag->moveAllowed);
    EXPECT_TRUE(panel->stateDrag);
    EXPECT_TRUE(PlusDimmed());
    Finger(TouchPhase::Began, 300, 300);  // any later single touch that ends clears it
    Finger(TouchPhase::Ended, 300, 300);
    EXPECT_FALSE(panel->stateDrag);
    EXPECT_TRUE(PlusLit());
}

TEST_F(Drag, DisabledMidDragItLeavesTheDragOnUntilEnabledAndATouchEnds) {
    Finger(TouchPhase::Began, 500, 500);
    Finger(TouchPhase::Moved, 510, 500);
    drag->SetEnabled(false);
    Finger(TouchPhase::Ended, 510, 500);
    EXPECT_TRUE(drag->moveAllowed);
    EXPECT_TRUE(panel->stateDrag);
    drag->SetEnabled(true);
    Finger(TouchPhase::Began, 510, 500);
    Finger(TouchPhase::Ended, 510, 500);
    EXPECT_FALSE(drag->moveAllowed);
    EXPECT_FALSE(panel->stateDrag);
}

// The axis turns the object about the world's up axis through its own position.
struct Push {
    const char* name;
    float axis;
    int steps;
    float yaw;  // degrees, positive turning forward towards right
};
class AxisTurn : public EngineTest, public ::testing::WithParamInterface<Push> {};

TEST_P(AxisTurn, FiveDegreesAStepAtAFullPush) {
    const Push p = GetParam();
    GameObject& model = GameObject::Create("Model");
    model.transform().SetPosition({3, 1, 2});
    model.AddComponent<Rotacion>();
    VirtualInput::SetAxis("Horizontal", p.axis);
    Frames(p.steps, kStep);
    const glm::vec3 forward = model.transform().rotation() * glm::vec3(0, 0, 1);
    const float rad = glm::radians(p.yaw);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(forward, glm::vec3(std::sin(rad), 0, std::cos(rad)), 1e-4f)));
    EXPECT_EQ(model.transform().position(), glm::vec3(3, 1, 2));
}

INSTANTIATE_TEST_SUITE_P(Pushes, AxisTurn,
                         ::testing::Values(Push{"HalfOneStep", 0.5f, 1, 2.5f}, Push{"HalfBackOneStep", -0.5f, 1, -2.5f},
                                           Push{"HalfFourSteps", 0.5f, 4, 10}, Push{"FullThreeSteps", 1, 3, 15},
                                           Push{"NoneTenSteps", 0, 10, 0}),
                         retablo::testing::ByName());

class Turn : public EngineTest {};

TEST_F(Turn, FollowsTheAxisTheSceneNames) {
    GameObject& model = GameObject::Create("Model");
    model.AddComponent<Rotacion>().horizontalAxis = "Giro";
    VirtualInput::SetAxis("Horizontal", 1);
    VirtualInput::SetAxis("Giro", -1);
    Frames(1, kStep);
    EXPECT_NEAR(model.transform().eulerAngles().y, 355, 1e-3);
}

}  // namespace
}  // namespace BodyGuide
