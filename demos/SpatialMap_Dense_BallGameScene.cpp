// The SpatialMap_Dense_BallGame scene: tap to throw balls into the room as it is meshed.
//
//   ARSession, Main Camera, Canvas/Status, Canvas/Back   as every tracking demo (DemoRig.h),
//                                                        with the dense-map builder
//   Ball                        the ball template, inactive: a sphere of radius 0.05 m and
//                               0.1 kg with its rigid body
//   UIController                the game
//   Canvas
//     RenderMesh                toggle, on: shows the mesh
//     TransparentMesh           toggle, off: makes the mesh transparent
#include "demos/DemoRig.h"
#include "demos/SpatialMap_Dense_BallGame/UIController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"

namespace SpatialMap_Dense_BallGame {

using namespace retablo;

namespace {

void Build() {
    const Demos::Rig rig = Demos::BuildRig({.dense = true});

    GameObject& ball = GameObject::Create("Ball");
    ball.SetActive(false);
    GameObject& look = GameObject::Create("Look", &ball);
    look.transform().SetLocalScale(glm::vec3(0.1f));
    look.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Sphere());
    look.AddComponent<MeshRenderer>();
    ball.AddComponent<SphereCollider>().radius = 0.05f;
    ball.AddComponent<Rigidbody>().mass = 0.1f;

    UIController& ui = GameObject::Create("UIController").AddComponent<UIController>();
    ui.Status = Ref<Text>(rig.status);
    ui.Session = Ref<ARSession>(rig.session);
    ui.Ball = Ref<GameObject>(ball);

    Toggle& render = Demos::MakeToggle("RenderMesh", *rig.canvas, true);
    render.onValueChanged.BindValue(ui, "RenderMesh");
    Demos::PlaceControl(render.gameObject(), Demos::Corner::BottomLeft, "Show mesh");
    Toggle& transparent = Demos::MakeToggle("TransparentMesh", *rig.canvas, false);
    transparent.onValueChanged.BindValue(ui, "TransparentMesh");
    Demos::PlaceControl(transparent.gameObject(), Demos::Corner::BottomRight, "See-through");
}

const bool registered = SceneManager::Register("SpatialMap_Dense_BallGame", Build);

}  // namespace
}  // namespace SpatialMap_Dense_BallGame
