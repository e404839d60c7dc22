// The ball game: taps throw balls, the list keeps at most MaxBallCount, lifetimes end them,
// the toggles show or colour the mesh, and the read-out says it all.
#include "demos/SpatialMap_Dense_BallGame/UIController.h"
#include "platform/ar/World.h"
#include "platform/engine/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Controls.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace SpatialMap_Dense_BallGame {
namespace {

using namespace retablo;

// Plays the ball game in its real scene through simulated touches and checks the list of balls,
// the mesh settings and the status text that result. A touch is set first and takes effect in the
// next frame, so each test alternates input with Frames. Ages are counted in frames too, with 60
// to a second, and a tap uses up two of them. References to thrown balls turn false once the ball
// is destroyed, which is how the tests tell a destroyed ball from one merely dropped from the
// list.
class BallGameTest : public retablo::testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(Engine::Instance().LoadSceneNow("SpatialMap_Dense_BallGame"));
        ui = GameObject::Find("UIController")->GetComponent<UIController>();
    }
    // The press and the release get a frame each. The ball is thrown in the first, so it is
    // already one frame old when this returns.
    void Tap(bool overInterface = false) {
        Input::SetTouch(0, TouchPhase::Began, {540, 700}, overInterface);
        Frames(1);
        Input::SetTouch(0, TouchPhase::Ended, {540, 700});
        Frames(1);
    }
    // Cuts off i lines from the front, then keeps the text up to the next line break: i = 3 gives
    // the ball count. An i past the end gives the last line, as npos + 1 wraps round to 0.
    std::string Line(int i) const {
        std::string s = ui->Status->text;
        for (int k = 0; k < i; ++k) s = s.substr(s.find('\n') + 1);
        return s.substr(0, s.find('\n'));
    }
    UIController* ui = nullptr;
};

TEST_F(BallGameTest, TheReadOutOnItsFirstFrames) {
    Frames(1);
    EXPECT_EQ(ui->Status->text,
              "VIO Device Type: Builtin\nTracking Status: Tracking\nDense Mesh Block Count: " +
                  std::to_string(ui->dense->MeshBlockCount()) + "\nBall Count: 0/30\n\nGesture Instruction\n\tShoot Ball: Tap Screen");
}

TEST_F(BallGameTest, DashesBeforeADeviceIsChosenAndWithoutAWorldRoot) {
    // Both are taken away before the frames run, because the text is rewritten from the current
    // state in a frame, not when a value changes.
    ARSimulation::Current().deviceType.reset();
    ui->Session->worldRoot = nullptr;
    Frames(2);
    EXPECT_EQ(Line(0), "VIO Device Type: -");
    EXPECT_EQ(Line(1), "Tracking Status: -");
}

TEST_F(BallGameTest, TheThirtyFirstBallWithinItsLifetimeDestroysTheFirst) {
    Frames(1);
    Tap();
    const Ref<GameObject> first = ui->balls.front();
    for (int i = 1; i < 30; ++i) Tap();
    EXPECT_EQ(Line(3), "Ball Count: 30/30");
    // The limit itself is allowed: with 30 of 30 balls the first is still there, and only the next
    // shot costs it.
    ASSERT_TRUE(first);
    Tap();
    EXPECT_FALSE(first) << "destroyed at the end of the shot's frame";
    EXPECT_EQ(ui->balls.size(), 30u);
    EXPECT_EQ(Line(3), "Ball Count: 30/30");
}

TEST_F(BallGameTest, ALifetimeEndsItsBallButNotOneAlreadyGoneAsTheOldest) {
    ui->MaxBallCount = 2;
    ui->BallLifetime = 1;
    Frames(1);
    Tap();  // A
    const Ref<GameObject> a = ui->balls.front();
    Frames(30);
    Tap();  // B
    Frames(10);
    Tap();  // C: A goes as the oldest
    EXPECT_FALSE(a);
    // Counted in frames from A's throw, B is thrown at 32 and C at 44, so their lifetimes end at
    // 60, 92 and 104. The checks below fall at 65 and 95, each between two of these ends.
    const Ref<GameObject> b = ui->balls[0], c = ui->balls[1];
    // A's lifetime ends before B's: nothing of the list goes with it.
    Frames(20);
    ASSERT_EQ(ui->balls.size(), 2u);
    EXPECT_TRUE(b && c);
    Frames(30);  // B's ends, C's not yet
    ASSERT_EQ(ui->balls.size(), 1u);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
}

TEST_F(BallGameTest, WithMaxBallCountZeroOnlyLifetimesEndBalls) {
    ui->MaxBallCount = 0;
    ui->BallLifetime = 1;
    Frames(1);
    for (int i = 0; i < 5; ++i) Tap();
    // Zero means no limit, not room for no balls, so all five stay.
    EXPECT_EQ(ui->balls.size(), 5u);
    // The last ball was thrown one frame before its tap ended, so after these 60 frames even that
    // one has outlived its second.
    Frames(60);
    EXPECT_TRUE(ui->balls.empty());
}

TEST_F(BallGameTest, OnlyTheStartOfATouchOffTheInterfaceThrows) {
    Frames(1);
    Tap(true);
    Input::SetMouse(Input::MouseAction::Down, {540, 700});
    Frames(1);
    Input::SetMouse(Input::MouseAction::Up, {540, 700});
    Frames(1);
    EXPECT_TRUE(ui->balls.empty()) << "a tap on the interface or a mouse click alone";

    Input::SetTouch(0, TouchPhase::Began, {540, 700});
    Frames(30);
    Input::SetTouch(0, TouchPhase::Moved, {600, 800});
    Input::SetTouch(1, TouchPhase::Began, {200, 300});
    Frames(30);
    EXPECT_EQ(ui->balls.size(), 1u) << "a held finger throws once; a second finger is no new press";
}

TEST_F(BallGameTest, ABallLeavesTheCameraWithTheShotsForceAndRestsOnTheMesh) {
    World::Current().SetDevicePose({0, 1.5f, 0}, 0, 40, 0);
    Frames(200);  // the floor ahead meshed
    Tap();
    GameObject& ball = *ui->balls.front();
    EXPECT_TRUE(ball.activeInHierarchy());
    // Thrown forward and up from where the camera stands, then falling.
    Frames(10);
    const glm::vec3 p = ball.transform().position();
    EXPECT_GT(p.z, 0.05f);
    Frames(300);
    // The centre must settle 0.05 above height zero, give or take 0.01; a ball that fell through
    // the mesh would be far below by now.
    EXPECT_NEAR(ball.transform().position().y, 0.05f, 0.01f) << "at rest on the meshed floor";
}

TEST_F(BallGameTest, TransparentThenOpaqueGivesBackTheFirstFramesColour) {
    Frames(1);
    const Color first = ui->dense->MeshColor();
    ui->TransparentMesh(true);
    EXPECT_EQ(ui->dense->MeshColor(), (Color{0, 0, 0, 0}));
    // Red is set while the mesh is transparent, to show that going opaque restores the colour kept
    // from the first frame and not the latest one set.
    ui->dense->SetMeshColor({1, 0, 0, 1});
    ui->TransparentMesh(false);
    EXPECT_EQ(ui->dense->MeshColor(), first);
    ui->RenderMesh(false);
    EXPECT_FALSE(ui->dense->RenderMesh());
}

}  // namespace
}  // namespace SpatialMap_Dense_BallGame
