// Physics and gestures as a scenario file sees them: bodies' and colliders' entries, a
// ball come to rest, and the gesture controller moving and scaling an object.
#include "platform/input/TouchController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "tests/Fixture.h"

namespace retablo {
namespace {

using testing::RunScenario;

// A camera 1.5 m up looking ahead at a model 2 m away, a floor, and a ball above it.
void BuildPhysicsRoom() {
    GameObject& cam = GameObject::Create("Camera");
    cam.transform().SetPosition({0, 1.5f, 0});
    Camera& camera = cam.AddComponent<Camera>();
    GameObject& floor = GameObject::Create("Floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>().size = {10, 1, 10};
    GameObject& ball = GameObject::Create("Ball");
    ball.transform().SetPosition({0, 1, 2});
    ball.AddComponent<SphereCollider>().radius = 0.05f;
    ball.AddComponent<Rigidbody>().mass = 0.1f;
    GameObject& model = GameObject::Create("Model");
    model.transform().SetPosition({0, 1.5f, 2});
    model.AddComponent<BoxCollider>().size = {0.2f, 0.2f, 0.2f};
    model.AddComponent<TouchController>().TurnOn(&model, &camera, true, true, true, true);
}
const bool registeredPhysicsRoom = SceneManager::RegisterExtra("FixturePhysicsRoom", BuildPhysicsRoom);

TEST(PhysicsScenario, BodiesRestAndGesturesMoveAndScaleAsTheFileExpects) {
    // 100 pixels right at 2 m: 2 × tan 30° × (1080 / 1920) × (100 / 540) to the right.
    const auto r = RunScenario(R"(scene FixturePhysicsRoom
expect Ball.Rigidbody.mass 0.1
expect Ball.SphereCollider.attachedRigidbody.mass 0.1
expect Floor.BoxCollider.attachedRigidbody none
wait 3
expect Ball.position "0 0.05 2"
expect Ball.Rigidbody.velocity "0 0 0"
expect Model.TouchController.isOn true
touch began 540 960
frames 1
touch moved 640 960
frames 1
expect Model.position "0.12028 1.5 2"
touch ended 640 960
frames 2
touch began 440 960 0
touch began 640 960 1
frames 1
touch moved 340 960 0
touch moved 740 960 1
frames 1
expect Model.localScale "2 2 2"
call @TouchController.TurnOff
touch moved 240 960 0
frames 1
expect Model.localScale "2 2 2"
)");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

}  // namespace
}  // namespace retablo
