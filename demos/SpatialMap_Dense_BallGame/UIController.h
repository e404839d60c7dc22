#pragma once
// The ball game: the dense-map builder meshes the room while the camera moves, and each tap
// throws a ball from the camera into it. The read-out shows the motion tracking, the mesh
// and the balls; two toggles show or hide the mesh and make it transparent.
//
// Balls live until their lifetime ends or, when the list is full, a new shot removes the
// oldest. The new ball is cloned before the oldest goes, so for the rest of that frame one
// ball more than MaxBallCount is in the scene, though never in the list. A MaxBallCount of 0
// or less never counts as full.
#include "platform/ar/DenseSpatialMap.h"
#include "platform/ar/Session.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"

#include <string>
#include <vector>

namespace SpatialMap_Dense_BallGame {

using retablo::ARSession;
using retablo::Behaviour;
using retablo::Color;
using retablo::DenseSpatialMapBuilder;
using retablo::GameObject;
using retablo::MotionTrackerCamera;
using retablo::Ref;
using retablo::Routine;
using retablo::Text;

class UIController : public Behaviour {
public:
    static constexpr float kForward = 15;  // force along the tap's ray
    static constexpr float kUp = 5;        // force up

    Ref<Text> Status;
    Ref<ARSession> Session;
    Ref<GameObject> Ball;  // the template; it carries a rigid body
    int MaxBallCount = 30;
    float BallLifetime = 15;
    Color meshColor;
    Ref<MotionTrackerCamera> vioCamera;
    Ref<DenseSpatialMapBuilder> dense;
    std::vector<Ref<GameObject>> balls;  // oldest first

    void RenderMesh(bool show);
    void TransparentMesh(bool trans);
    // The read-out as it stands now.
    std::string StatusText() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Shoot();
    Routine Kill(Ref<GameObject> ball, float lifetime);
};

}  // namespace SpatialMap_Dense_BallGame
