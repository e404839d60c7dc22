/*
 * Runs a tap-to-throw ball game over a live room mesh. Awake finds the tracking camera and mesh
 * builder below the session, Start keeps the builder's colour, and Update rewrites the read-out
 * before it handles a tap. Shoot clones the template, pushes the clone and appends it to the ball
 * list, then starts a Kill routine that removes it after its lifetime. Shoot's size cap takes
 * balls out of the same list, so Kill has to cope with a ball that has already gone.
 */
#include "demos/SpatialMap_Dense_BallGame/UIController.h"

#include "platform/engine/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/Controls.h"

#include <algorithm>

namespace SpatialMap_Dense_BallGame {

using namespace retablo;

namespace {

// The same object, even after it is gone: destroyed objects all read as none.
bool Same(const Ref<GameObject>& a, const Ref<GameObject>& b) { return a.lifeBlock() == b.lifeBlock(); }

}  // namespace

void UIController::Awake() {
    if (!Session) return;
    GameObject& root = Session->gameObject();
    vioCamera = Ref<MotionTrackerCamera>(root.GetComponentInChildren<MotionTrackerCamera>(true));
    dense = Ref<DenseSpatialMapBuilder>(root.GetComponentInChildren<DenseSpatialMapBuilder>(true));
}

void UIController::Start() {
    // Read once, before any toggle has to restore it; TransparentMesh(false) puts this colour
    // back.
    if (dense) meshColor = dense->MeshColor();
}

std::string UIController::StatusText() const {
    std::string s = "VIO Device Type: ";
    const auto device = vioCamera ? vioCamera->DeviceType() : std::nullopt;
    s += device ? NameOf(*device) : "-";
    s += "\nTracking Status: ";
    s += Session && Session->worldRoot ? NameOf(Session->worldRoot->TrackingStatus()) : "-";
    s += "\nDense Mesh Block Count: ";
    s += dense ? std::to_string(dense->MeshBlockCount()) : "-";
    s += "\nBall Count: " + std::to_string(balls.size()) + "/" + std::to_string(MaxBallCount);
    s += "\n\nGesture Instruction\n\tShoot Ball: Tap Screen";
    return s;
}

void UIController::Update() {
    if (Status) Status->text = StatusText();
    Shoot();
}

// On the frame the primary pointer goes down with a finger on the screen: on a phone that
// is the first finger touching; a mouse press alone throws nothing.
void UIController::Shoot() {
    if (Input::touchCount() == 0) return;
    const Touch first = Input::GetTouch(0);
    if (!Input::GetMouseButtonDown(0) && first.phase != TouchPhase::Began) return;
    // Without this, a tap on a toggle or button would also throw a ball.
    if (EventSystem::IsPointerOverGameObject(first.fingerId)) return;
    Camera* camera = Camera::main();
    if (!camera || !Ball) return;
    const Ray ray = camera->ScreenPointToRay(first.position);

    const Transform& from = camera->gameObject().transform();
    GameObject& ball = GameObject::Instantiate(*Ball);
    ball.transform().SetPosition(from.position());
    ball.transform().SetRotation(from.rotation());
    // The scene keeps the template inactive, so the clone must be switched on.
    ball.SetActive(true);
    if (auto* body = ball.GetComponent<Rigidbody>()) {
        body->SetVelocity({0, 0, 0});
        // A ray straight along +z gives (0, 0, 15) + (0, 5, 0) = (0, 5, 15), so the ball leaves in
        // a slight arc.
        body->AddForce(ray.direction * kForward + glm::vec3(0, 1, 0) * kUp, ForceMode::Force);
    }

    // With a cap of 30 and 30 balls listed, the front one goes, leaving 29, and the append below
    // makes 30 again.
    if (!balls.empty() && static_cast<long>(balls.size()) == MaxBallCount) {
        GameObject::Destroy(balls.front().get());
        balls.erase(balls.begin());
    }
    balls.emplace_back(ball);
    StartRoutine(Kill(Ref<GameObject>(ball), BallLifetime));
}

// The Ref is taken by value because the routine outlives the call that started it.
Routine UIController::Kill(Ref<GameObject> ball, float lifetime) {
    co_await WaitForSeconds{lifetime};
    // Matched by life block, since two different destroyed balls would otherwise compare equal and
    // the wrong entry could be erased.
    auto it = std::find_if(balls.begin(), balls.end(), [&](const Ref<GameObject>& b) { return Same(b, ball); });
    if (it == balls.end()) co_return;  // already gone as the oldest
    balls.erase(it);
    GameObject::Destroy(ball.get());
}

void UIController::RenderMesh(bool show) {
    if (dense) dense->SetRenderMesh(show);
}

void UIController::TransparentMesh(bool trans) {
    if (dense) dense->SetMeshColor(trans ? Color{0, 0, 0, 0} : meshColor);
}

RETABLO_CLASS(UIController, Behaviour) {
    c.Field("Status", &UIController::Status);
    c.Field("Session", &UIController::Session);
    c.Field("Ball", &UIController::Ball);
    c.Field("MaxBallCount", &UIController::MaxBallCount);
    c.Field("BallLifetime", &UIController::BallLifetime);
    c.Field("meshColor", &UIController::meshColor);
    c.Field("vioCamera", &UIController::vioCamera);
    c.Field("dense", &UIController::dense);
    c.Field("balls", &UIController::balls);
    // The scene binds its toggles to these two operations by name, so the strings must stay in
    // step with it.
    c.Operation("RenderMesh", &UIController::RenderMesh);
    c.Operation("TransparentMesh", &UIController::TransparentMesh);
}

}  // namespace SpatialMap_Dense_BallGame
