// Touches, the mouse and virtual axes as behaviours see them, frame by frame.
#include "platform/engine/Input.h"
#include "platform/ui/Controls.h"
#include "tests/Fixture.h"

#include <fmt/format.h>

namespace retablo {
namespace {

// Feeds touches, mouse actions and axis values in between frames and checks what a behaviour reads
// back during its update. A probe object appends one line of text per frame, so a test can compare
// the whole history, including frames where nothing happened. Other checks read the input
// directly, without running a frame. The phase names are looked up by enum value, so their order
// here must match the order of `TouchPhase`.
const char* PhaseName(TouchPhase p) {
    static const char* names[] = {"began", "moved", "stationary", "ended", "canceled"};
    return names[static_cast<int>(p)];
}

// Writes down, each frame, what the input looks like to a behaviour.
class InputProbe : public Behaviour {
public:
    std::vector<std::string> seen;

protected:
    void Update() override {
        std::string s;
        for (int i = 0; i < Input::touchCount(); ++i) {
            Touch t = Input::GetTouch(i);
            // One touch reads finger:phase@position/delta, as in `0:moved@18,24/8,4`; the space
            // goes only between touches.
            s += fmt::format("{}{}:{}@{},{}/{},{}", s.empty() ? "" : " ", t.fingerId, PhaseName(t.phase), t.position.x,
                             t.position.y, t.deltaPosition.x, t.deltaPosition.y);
        }
        // These marks carry their own leading space even with no touch before them, hence `" down
        // held"` in the expected text.
        if (Input::GetMouseButtonDown(0)) s += " down";
        if (Input::GetMouseButton(0)) s += " held";
        if (Input::GetMouseButtonUp(0)) s += " up";
        seen.push_back(s.empty() ? "-" : s);
    }
};

class InputState : public testing::EngineTest {
protected:
    // The base set-up runs first, so the probe is created in the engine state it prepares.
    void SetUp() override {
        EngineTest::SetUp();
        probe = &GameObject::Create("Probe").AddComponent<InputProbe>();
    }
    InputProbe* probe = nullptr;
};

TEST_F(InputState, ATouchStaysStationaryBetweenChangesAndGoesAfterItEnds) {
    Input::SetTouch(0, TouchPhase::Began, {10, 20});
    Frames(2);
    Input::SetTouch(0, TouchPhase::Moved, {15, 20});
    // The delta is taken from the position the last frame saw: 18,24 less 10,20 gives 8,4, not the
    // 3,4 from the move just above.
    Input::SetTouch(0, TouchPhase::Moved, {18, 24});  // moves add up within a frame
    Frames(2);
    // An ended touch is still seen for one frame, so the second of the next two frames records
    // `-`.
    Input::SetTouch(0, TouchPhase::Ended, {18, 24});
    Frames(2);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"0:began@10,20/0,0", "0:stationary@10,20/0,0",
                                                     "0:moved@18,24/8,4", "0:stationary@18,24/0,0",
                                                     "0:ended@18,24/0,0", "-"}));
}

// Finger 3 comes down before finger 1 and stays first in the list: the order is that of arrival,
// not of finger number.
TEST_F(InputState, FingersKeepTheirOrderAndEndOneByOne) {
    Input::SetTouch(3, TouchPhase::Began, {1, 1});
    Input::SetTouch(1, TouchPhase::Began, {2, 2});
    EXPECT_EQ(Input::touchCount(), 2);  // between frames, what the next frame will see
    Frames(1);
    Input::SetTouch(3, TouchPhase::Canceled, {1, 1});
    Frames(2);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"3:began@1,1/0,0 1:began@2,2/0,0",
                                                     "3:canceled@1,1/0,0 1:stationary@2,2/0,0",
                                                     "1:stationary@2,2/0,0"}));
    // `GetTouch` takes a position in the list, not a finger number: finger 1 is still down, but it
    // is now the only touch, at index 0.
    EXPECT_THROW(Input::GetTouch(1), std::out_of_range);
}

TEST_F(InputState, AFingerBeginsFirstAndTakesOnePhaseAFrame) {
    // Returns the refusal's text, or "accepted". An accepted call changes the finger's state, so
    // the checks below depend on their order.
    auto refusal = [](TouchPhase phase) {
        try {
            Input::SetTouch(0, phase, {0, 0});
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(refusal(TouchPhase::Moved), "finger 0 is not on the screen: its touch must begin first");
    EXPECT_EQ(refusal(TouchPhase::Began), "accepted");
    EXPECT_EQ(refusal(TouchPhase::Began), "finger 0 is already on the screen");
    EXPECT_EQ(refusal(TouchPhase::Moved), "finger 0 began since the last frame: run a frame before its next phase");
    Frames(1);
    EXPECT_EQ(refusal(TouchPhase::Ended), "accepted");
    EXPECT_EQ(refusal(TouchPhase::Began), "finger 0 ended since the last frame: run a frame before its next phase");
    Frames(1);
    EXPECT_EQ(refusal(TouchPhase::Ended), "finger 0 is not on the screen: its touch must begin first");
    EXPECT_EQ(refusal(TouchPhase::Began), "accepted");
    // Refused calls leave no mark on the frames. The last accepted `Began` is missing only because
    // no frame runs after it.
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"0:began@0,0/0,0", "0:ended@0,0/0,0"}));
}

TEST_F(InputState, TheMousePressAndReleaseLastOneFrame) {
    Input::SetMouse(Input::MouseAction::Down, {5, 6});
    Frames(2);
    // The frame of the release reports `up` without `held`, while the frame of the press reports
    // both `down` and `held`.
    Input::SetMouse(Input::MouseAction::Up, {7, 8});
    Frames(2);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{" down held", " held", " up", "-"}));
    EXPECT_EQ(Input::mousePosition(), glm::vec3(7, 8, 0));
}

TEST_F(InputState, ThePointerOverElementTestFollowsTheUiMarks) {
    // The last argument marks the pointer as over the interface; finger 1 leaves it out and counts
    // as not over it.
    Input::SetTouch(0, TouchPhase::Began, {1, 1}, true);
    Input::SetTouch(1, TouchPhase::Began, {2, 2});
    Input::SetMouse(Input::MouseAction::Move, {3, 3}, true);
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(0));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(1));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(7));  // no such finger
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
    Frames(1);
    // Each new call replaces the earlier mark, and the checks below see that without another
    // frame.
    Input::SetTouch(0, TouchPhase::Moved, {5, 5});  // moved off the interface
    Input::SetMouse(Input::MouseAction::Move, {4, 4});
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(0));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject());
}

TEST_F(InputState, AxesKeepTheirValueAndEverythingGoesWithTheWorld) {
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0);
    VirtualInput::SetAxis("Horizontal", 0.5f);
    Frames(3);
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.5f);
    // No frame runs between these calls and the reset, so input that no behaviour has seen yet
    // must be dropped too.
    Input::SetTouch(0, TouchPhase::Began, {1, 1});
    Input::SetMouse(Input::MouseAction::Down, {1, 1});
    Engine::Reset();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
}

}  // namespace
}  // namespace retablo
