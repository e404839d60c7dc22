// The touch-gesture controller: each gesture as documented, each switch, and what never
// moves the target.
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "platform/input/TouchController.h"
#include "platform/render/Camera.h"
#include "tests/Fixture.h"

#include <functional>
#include <string>

namespace retablo::testing {
namespace {

constexpr float kWidth = 1080, kHeight = 1920;

struct Pose {
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
};

class TouchControllerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
        GameObject& cam = GameObject::Create("Camera");
        camera = &cam.AddComponent<Camera>();
        target = &GameObject::Create("Target");
        target->transform().SetPosition({0.2f, -0.1f, 2});
        controller = &GameObject::Create("Gestures").AddComponent<TouchController>();
    }
    void TurnOn(bool oneDrag, bool twoDrag, bool twoScale, bool twoRotate) {
        controller->TurnOn(target, camera, oneDrag, twoDrag, twoScale, twoRotate);
    }
    Pose Now() const {
        const Transform& t = target->transform();
        return {t.position(), t.rotation(), t.localScale()};
    }
    // Fingers come down at `from`, then move to `to` in the next frame.
    static void Fingers(std::vector<glm::vec2> from, std::vector<glm::vec2> to, bool overInterface = false) {
        for (size_t i = 0; i < from.size(); ++i)
            Input::SetTouch(static_cast<int>(i), TouchPhase::Began, from[i], overInterface);
        Frames(1);
        for (size_t i = 0; i < to.size(); ++i)
            Input::SetTouch(static_cast<int>(i), TouchPhase::Moved, to[i], overInterface);
        Frames(1);
    }
    static void ExpectSame(const Pose& a, const Pose& b) {
        EXPECT_NEAR(glm::distance(a.position, b.position), 0, 1e-5f);
        EXPECT_NEAR(std::abs(glm::dot(a.rotation, b.rotation)), 1, 1e-6f);
        EXPECT_NEAR(glm::distance(a.scale, b.scale), 0, 1e-5f);
    }

    Camera* camera = nullptr;
    GameObject* target = nullptr;
    TouchController* controller = nullptr;
};

TEST_F(TouchControllerTest, OneFingerDragKeepsTheTargetUnderTheFingerAtItsDepth) {
    TurnOn(true, false, false, false);
    // Straight ahead, then a camera turned and raised.
    for (glm::vec3 euler : {glm::vec3{0, 0, 0}, glm::vec3{15, 30, 0}}) {
        camera->gameObject().transform().SetPosition(euler == glm::vec3(0) ? glm::vec3(0) : glm::vec3(1, 0.5f, -1));
        camera->gameObject().transform().SetEulerAngles(euler);
        const glm::vec3 start = camera->WorldToScreenPoint(target->transform().position());
        const glm::vec2 finger = glm::vec2(start) + glm::vec2(200, -300);
        Fingers({glm::vec2(start)}, {finger});
        const glm::vec3 now = camera->WorldToScreenPoint(target->transform().position());
        EXPECT_NEAR(now.x, finger.x, 0.05f);
        EXPECT_NEAR(now.y, finger.y, 0.05f);
        EXPECT_NEAR(now.z, start.z, 1e-4f);
        Input::SetTouch(0, TouchPhase::Ended, finger);
        Frames(2);
    }
}

// Each gesture once with every switch on, where it does what it is documented to do, and
// once with only its own switch off, where nothing at all moves: the other gestures leave
// its movement alone.
struct Gesture {
    const char* name;
    int own;  // which switch: one-finger drag, two-finger drag, two-finger scale, rotate
    std::vector<glm::vec2> from, to;
    std::function<void(const Pose& before, const Pose& after)> expect;
};

class Gestures : public TouchControllerTest, public ::testing::WithParamInterface<Gesture> {};

TEST_P(Gestures, DoWhatTheyAreDocumentedToDo) {
    const Gesture& g = GetParam();
    TurnOn(true, true, true, true);
    const Pose before = Now();
    Fingers(g.from, g.to);
    g.expect(before, Now());
}

TEST_P(Gestures, MoveNothingWithTheirOwnSwitchOff) {
    const Gesture& g = GetParam();
    TurnOn(g.own != 0, g.own != 1, g.own != 2, g.own != 3);
    const Pose before = Now();
    Fingers(g.from, g.to);
    ExpectSame(before, Now());
}

const glm::vec2 kLeft{340, 900}, kRight{740, 900};

INSTANTIATE_TEST_SUITE_P(
    All, Gestures,
    ::testing::Values(
        Gesture{"OneFingerDrag", 0, {{540, 960}}, {{640, 960}},
                [](const Pose& b, const Pose& a) {
                    EXPECT_GT(a.position.x, b.position.x);
                    EXPECT_NEAR(a.position.z, b.position.z, 1e-5f);
                }},
        // A tenth of the screen height up: a tenth of a metre farther.
        Gesture{"TwoFingersUp", 1, {kLeft, kRight}, {kLeft + glm::vec2(0, 192), kRight + glm::vec2(0, 192)},
                [](const Pose& b, const Pose& a) {
                    EXPECT_NEAR(glm::distance(a.position, b.position + glm::vec3(0, 0, 0.1f)), 0, 1e-5f);
                    EXPECT_EQ(a.scale, b.scale);
                }},
        Gesture{"TwoFingersDown", 1, {kLeft, kRight}, {kLeft - glm::vec2(0, 96), kRight - glm::vec2(0, 96)},
                [](const Pose& b, const Pose& a) {
                    EXPECT_NEAR(glm::distance(a.position, b.position - glm::vec3(0, 0, 0.05f)), 0, 1e-5f);
                }},
        // A tenth of the screen width right: 18 degrees, the near side going right.
        Gesture{"TwoFingersRight", 3, {kLeft, kRight}, {kLeft + glm::vec2(108, 0), kRight + glm::vec2(108, 0)},
                [](const Pose& b, const Pose& a) {
                    EXPECT_NEAR(glm::eulerAngles(a.rotation * glm::inverse(b.rotation)).y, glm::radians(-18.f), 1e-4f);
                    EXPECT_NEAR(glm::distance(a.position, b.position), 0, 1e-5f);
                    EXPECT_EQ(a.scale, b.scale);
                }},
        Gesture{"PinchOut", 2, {kLeft, kRight}, {kLeft - glm::vec2(100, 0), kRight + glm::vec2(100, 0)},
                [](const Pose& b, const Pose& a) {
                    EXPECT_NEAR(glm::distance(a.scale, b.scale * 1.5f), 0, 1e-5f);
                    EXPECT_NEAR(glm::distance(a.position, b.position), 0, 1e-5f);
                }},
        // One finger still and the other moving away: a pinch, not a drag or a turn.
        Gesture{"PinchInWithOneFinger", 2, {kLeft, kRight}, {kLeft, kRight - glm::vec2(200, 200)},
                [](const Pose& b, const Pose& a) {
                    const float ratio = glm::distance(kLeft, kRight - glm::vec2(200, 200)) / 400;
                    EXPECT_NEAR(glm::distance(a.scale, b.scale * ratio), 0, 1e-5f);
                    EXPECT_NEAR(glm::distance(a.position, b.position), 0, 1e-5f);
                    EXPECT_NEAR(std::abs(glm::dot(a.rotation, b.rotation)), 1, 1e-6f);
                }}),
    [](const ::testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

TEST_F(TouchControllerTest, NothingMovesWhenOffOverTheInterfaceWithThreeFingersOrWithoutATarget) {
    const std::vector<glm::vec2> two{kLeft, kRight}, twoMoved{kLeft + glm::vec2(50, 80), kRight + glm::vec2(150, 90)};
    TurnOn(true, true, true, true);
    const Pose before = Now();

    Fingers(two, twoMoved, true);  // over the interface
    Input::Reset();
    Fingers({kLeft, kRight, {540, 300}}, {kLeft + glm::vec2(50, 80), kRight + glm::vec2(150, 90), {600, 400}});
    Input::Reset();
    controller->TurnOff();
    EXPECT_FALSE(controller->isOn());
    Fingers(two, twoMoved);
    Input::Reset();
    Fingers({{540, 960}}, {{700, 700}});
    Input::Reset();
    ExpectSame(before, Now());

    // A touch that only began or stands still, and a destroyed camera for the drags.
    TurnOn(true, true, true, true);
    Input::SetTouch(0, TouchPhase::Began, {540, 960});
    Frames(1);
    Input::SetTouch(0, TouchPhase::Stationary, {540, 960});
    Frames(1);
    Input::Reset();
    GameObject::Destroy(&camera->gameObject());
    Frames(1);
    camera = nullptr;
    Fingers({{540, 960}}, {{700, 700}});
    Input::Reset();
    Fingers(two, {kLeft + glm::vec2(0, 100), kRight + glm::vec2(0, 100)});
    ExpectSame(before, Now());

    // Turned on again, the switches are the new ones; a destroyed target ends it all.
    TurnOn(false, false, true, false);
    Input::Reset();
    Fingers(two, {kLeft - glm::vec2(100, 0), kRight + glm::vec2(100, 0)});
    EXPECT_NEAR(target->transform().localScale().x, 1.5f, 1e-5f);
    GameObject::Destroy(target);
    Frames(1);
    Input::Reset();
    Fingers(two, two);  // nothing to move, nothing broken
}

}  // namespace
}  // namespace retablo::testing
