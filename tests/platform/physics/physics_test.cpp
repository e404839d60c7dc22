// 3D physics: what rays meet, colliders following their objects, bodies falling, resting
// and taking forces.
#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"
#include "tests/Fixture.h"

#include <functional>
#include <string>

namespace retablo::testing {
namespace {

// Places colliders and bodies in the engine's one physics world and checks what rays meet and how
// bodies move. Small builders create an object with its pose and then its collider, and tests keep
// the returned references to alter them later. Ray cases come from a table, each building its own
// scene before casting. Body tests mostly advance the world by frames of exactly one physics step
// of 0.02 s, so expected speeds and positions can be worked out by hand, while queries made
// between steps must already see changed transforms.
GameObject& Place(const char* name, glm::vec3 at, glm::vec3 euler = {0, 0, 0}, glm::vec3 scale = {1, 1, 1},
                  GameObject* parent = nullptr) {
    GameObject& g = GameObject::Create(name, parent);
    g.transform().SetPosition(at);
    g.transform().SetEulerAngles(euler);
    g.transform().SetLocalScale(scale);
    return g;
}

// The size is in the object's own space and the scale multiplies it: a size of 1 under a z scale
// of 4 is 4 m deep.
BoxCollider& Box(const char* name, glm::vec3 at, glm::vec3 size = {1, 1, 1}, glm::vec3 euler = {0, 0, 0},
                 glm::vec3 scale = {1, 1, 1}) {
    BoxCollider& b = Place(name, at, euler, scale).AddComponent<BoxCollider>();
    b.size = size;
    return b;
}

SphereCollider& Ball(const char* name, glm::vec3 at, float radius, glm::vec3 scale = {1, 1, 1}) {
    SphereCollider& s = Place(name, at, {0, 0, 0}, scale).AddComponent<SphereCollider>();
    s.radius = radius;
    return s;
}

// A square of two triangles in the object's x-z plane, `half` from its centre each way,
// facing up.
MeshCollider& Floor(const char* name, glm::vec3 at, float half, glm::vec3 euler = {0, 0, 0},
                    glm::vec3 scale = {1, 1, 1}) {
    MeshCollider& m = Place(name, at, euler, scale).AddComponent<MeshCollider>();
    // In this index order the cross product of a triangle's edges, (b - a) x (c - a), points to
    // +y. Rays still meet the square from both sides, and the normal reported is the one facing
    // the ray's origin.
    m.SetTriangles({{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}}, {0, 2, 1, 0, 3, 2});
    return m;
}

std::string HitName(const RaycastHit& hit) { return hit ? hit.gameObject()->name() : "none"; }

// ---- Ray casts ----

struct RayCase {
    const char* name;
    // Run inside the test, once the fixture is set up. The table itself is built earlier, before
    // the tests start, so objects created there would not belong to the case.
    std::function<void()> build;
    glm::vec3 origin, direction;
    const char* expected;  // "none" for a miss
    float distance = 0;
    glm::vec3 normal{0, 0, 0};  // unchecked when zero
    float maxDistance = Physics::kInfinity;
};

class RaycastTable : public EngineTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastTable, MeetsTheNearestColliderWhereItStands) {
    const RayCase& c = GetParam();
    c.build();
    RaycastHit hit;
    // The direction is made unit length so that origin + direction x distance gives the hit point
    // below; table entries such as (0, -1, 1) are longer than that.
    const bool met = Physics::Raycast({c.origin, glm::normalize(c.direction)}, hit, c.maxDistance);
    ASSERT_EQ(HitName(hit), c.expected);
    ASSERT_EQ(met, std::string(c.expected) != "none");
    if (!met) return;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    const glm::vec3 expectedPoint = c.origin + glm::normalize(c.direction) * c.distance;
    EXPECT_NEAR(glm::distance(hit.point, expectedPoint), 0, 1e-3f);
    if (c.normal != glm::vec3(0)) {
        EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0, 1e-3f);
    }
    EXPECT_EQ(hit.transform(), &hit.collider->gameObject().transform());
}

const glm::vec3 kForward{0, 0, 1};

// Distances run from the origin to the facing surface. BoxScaledDeep is 4 deep, so 5 - 2 = 3.
// BoxTurned has a half diagonal of the root of 0.5, 0.707, so 4.293. SphereGrazed is met 0.49 off
// its axis, where the surface lies the root of 0.25 - 0.2401, about 0.0995, before the centre, so
// 4.9005. The shrunk wall reaches 5 x 0.1 = 0.5 from its centre, so x = 0.4 meets it and 0.6 does
// not.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RaycastTable,
    ::testing::Values(
        RayCase{"Box", [] { Box("Box", {0, 0, 5}); }, {0, 0, 0}, kForward, "Box", 4.5f, {0, 0, -1}},
        RayCase{"BoxMissed", [] { Box("Box", {0, 0, 5}); }, {0, 0, 0}, {0, 1, 0}, "none"},
        RayCase{"BoxBeside", [] { Box("Box", {0.6f, 0, 5}); }, {0, 0, 0}, kForward, "none"},
        RayCase{"BoxFromAbove", [] { Box("Box", {0, 0, 5}); }, {0, 3, 5}, {0, -1, 0}, "Box", 2.5f, {0, 1, 0}},
        RayCase{"BoxScaledDeep", [] { Box("Box", {0, 0, 5}, {1, 1, 1}, {0, 0, 0}, {1, 1, 4}); }, {0, 0, 0},
                kForward, "Box", 3, {0, 0, -1}},
        RayCase{"BoxSizedAndCentred",
                [] {
                    // The box ends up spanning z from 3 to 5: its centre moves from 5 to 4, and
                    // half of the depth 2 lies before it.
                    BoxCollider& b = Box("Box", {0, 0, 5}, {1, 1, 2});
                    b.center = {0, 0, -1};
                },
                {0, 0, 0}, kForward, "Box", 3, {0, 0, -1}},
        // Turned 45 degrees about up, its edge points at the ray.
        RayCase{"BoxTurned", [] { Box("Box", {0, 0, 5}, {1, 1, 1}, {0, 45, 0}); }, {0, 0, 0}, kForward, "Box",
                5 - std::sqrt(0.5f)},
        RayCase{"BoxTurnedMissedAtItsOldCorner", [] { Box("Box", {0, 0, 5}, {1, 1, 1}, {0, 45, 0}); },
                {0.4f, 0, 0}, {0, 1, 0}, "none"},
        RayCase{"Sphere", [] { Ball("Ball", {0, 0, 5}, 0.5f); }, {0, 0, 0}, kForward, "Ball", 4.5f, {0, 0, -1}},
        RayCase{"SphereGrazed", [] { Ball("Ball", {0, 0.49f, 5}, 0.5f); }, {0, 0, 0}, kForward, "Ball",
                5 - std::sqrt(0.5f * 0.5f - 0.49f * 0.49f)},
        RayCase{"SphereScaledByItsLargestAxis", [] { Ball("Ball", {0, 0, 5}, 0.5f, {1, 3, 2}); }, {0, 0, 0},
                kForward, "Ball", 3.5f, {0, 0, -1}},
        RayCase{"MeshFromAbove", [] { Floor("Floor", {0, 0, 0}, 5); }, {1, 2, 1}, {0, -1, 0}, "Floor", 2,
                {0, 1, 0}},
        RayCase{"MeshFromBelow", [] { Floor("Floor", {0, 0, 0}, 5); }, {1, -2, 1}, {0, 1, 0}, "Floor", 2,
                {0, -1, 0}},
        RayCase{"MeshSlanted", [] { Floor("Floor", {0, 0, 0}, 5); }, {0, 1, -1}, {0, -1, 1}, "Floor",
                std::sqrt(2.f), {0, 1, 0}},
        RayCase{"MeshOutsideItsTriangles", [] { Floor("Floor", {0, 0, 0}, 5); }, {6, 2, 0}, {0, -1, 0}, "none"},
        // Stood up facing the ray and shrunk to 1 x 1.
        RayCase{"MeshTurnedAndScaled", [] { Floor("Wall", {0, 0, 4}, 5, {-90, 0, 0}, {0.1f, 0.1f, 0.1f}); },
                {0.4f, 0, 0}, kForward, "Wall", 4, {0, 0, -1}},
        RayCase{"MeshTurnedAndScaledMissedPastItsEdge",
                [] { Floor("Wall", {0, 0, 4}, 5, {-90, 0, 0}, {0.1f, 0.1f, 0.1f}); }, {0.6f, 0, 0}, kForward,
                "none"},
        RayCase{"NearestOfSeveral",
                [] {
                    // The nearest is created last, so taking the first collider found would give
                    // the wrong answer. The facing surfaces lie at 8.5, 6 and 2.5.
                    Box("Far", {0, 0, 9});
                    Floor("Wall", {0, 0, 6}, 1, {-90, 0, 0});
                    Ball("Near", {0, 0, 3}, 0.5f);
                },
                {0, 0, 0}, kForward, "Near", 2.5f},
        RayCase{"NearestChildOfABody",
                [] {
                    // Three colliders hang under one body. Positions are given in world space, so
                    // Near has its face at 4 - 0.5 = 3.5, and the hit must name that child and not
                    // the body's object.
                    GameObject& body = Place("Body", {0, 0, 6});
                    body.AddComponent<Rigidbody>();
                    Place("Far", {0, 0, 6}, {}, {1, 1, 1}, &body).AddComponent<BoxCollider>();
                    Place("Near", {0, 0, 4}, {}, {1, 1, 1}, &body).AddComponent<BoxCollider>();
                    Place("Beside", {3, 0, 4}, {}, {1, 1, 1}, &body).AddComponent<BoxCollider>();
                },
                {0, 0, 0}, kForward, "Near", 3.5f},
        RayCase{"BeyondTheLimit", [] { Box("Box", {0, 0, 5}); }, {0, 0, 0}, kForward, "none", 0, {}, 4},
        RayCase{"WithinTheLimit", [] { Box("Box", {0, 0, 5}); }, {0, 0, 0}, kForward, "Box", 4.5f, {}, 4.6f},
        RayCase{"FarAwayWithNoLimit", [] { Box("Box", {0, 0, 2000}); }, {0, 0, 0}, kForward, "Box", 1999.5f},
        RayCase{"FromInsideOnlyTheNextOne",
                [] {
                    // The ray starts inside this box, which is then not met at all, neither at
                    // distance 0 nor at its far face at 1.
                    Box("Around", {0, 0, 0}, {2, 2, 2});
                    Box("Ahead", {0, 0, 5});
                },
                {0, 0, 0}, kForward, "Ahead", 4.5f},
        RayCase{"NotAnInactiveObject", [] { Box("Box", {0, 0, 5}).gameObject().SetActive(false); }, {0, 0, 0},
                kForward, "none"},
        RayCase{"NotADisabledCollider", [] { Box("Box", {0, 0, 5}).SetEnabled(false); }, {0, 0, 0}, kForward,
                "none"},
        RayCase{"NotAFlattenedSphere", [] { Ball("Ball", {0, 0, 5}, 0.5f, {0, 0, 0}); }, {0, 0, 0}, kForward,
                "none"},
        RayCase{"NotAMeshWithoutTriangles",
                [] {
                    // Out-of-range indices, a degenerate triangle and a trailing pair.
                    Place("Bad", {0, 0, 5}).AddComponent<MeshCollider>().SetTriangles(
                        {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {0, 1, 7, 0, 1, 1, 0, 1});
                },
                {0, 0, 0}, kForward, "none"}),
    [](const ::testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });

class PhysicsTest : public EngineTest {
protected:
    static RaycastHit Cast(glm::vec3 origin, glm::vec3 direction) {
        RaycastHit hit;
        Physics::Raycast({origin, glm::normalize(direction)}, hit);
        return hit;
    }
    // Frames of exactly one physics step each.
    static void Steps(int n) { Frames(n, Time::fixedDeltaTime()); }
};

TEST_F(PhysicsTest, CollidersFollowTheirObjectsMovedTurnedScaledOrGone) {
    // No frame runs between most of the changes and casts below, so a query has to see the current
    // transforms and dimensions without waiting for a physics step.
    BoxCollider& box = Box("Box", {0, 0, 5});
    ASSERT_EQ(HitName(Cast({0, 0, 0}, kForward)), "Box");

    Transform& t = box.gameObject().transform();
    t.SetPosition({3, 0, 5});
    EXPECT_EQ(HitName(Cast({0, 0, 0}, kForward)), "none");
    EXPECT_NEAR(Cast({3, 0, 0}, kForward).distance, 4.5f, 1e-3f);

    t.SetLocalScale({1, 1, 3});
    EXPECT_NEAR(Cast({3, 0, 0}, kForward).distance, 3.5f, 1e-3f);
    t.SetEulerAngles({0, 90, 0});  // now 3 wide and 1 deep
    EXPECT_NEAR(Cast({3, 0, 0}, kForward).distance, 4.5f, 1e-3f);
    EXPECT_EQ(HitName(Cast({4.4f, 0, 0}, kForward)), "Box");

    // A parent carries its children's colliders with it.
    GameObject& parent = Place("Parent", {0, 0, 0});
    t.SetParent(&parent.transform());
    parent.transform().SetPosition({0, 10, 0});
    EXPECT_EQ(HitName(Cast({3, 0, 0}, kForward)), "none");
    EXPECT_EQ(HitName(Cast({3, 10, 0}, kForward)), "Box");

    // The object is still turned by 90 degrees, so its x size of 5 lies along world z: 5 - 2.5 =
    // 2.5.
    box.size = {5, 1, 1};  // the collider's own dimensions count as well
    EXPECT_NEAR(Cast({3, 10, 0}, kForward).distance, 2.5f, 1e-3f);

    GameObject::Destroy(&parent);
    EXPECT_EQ(HitName(Cast({3, 10, 0}, kForward)), "Box");  // until the end of the frame
    Frames(1);
    EXPECT_EQ(HitName(Cast({3, 10, 0}, kForward)), "none");
}

TEST_F(PhysicsTest, MeshTrianglesReplacedAndClonesSharingThem) {
    MeshCollider& floor = Floor("Floor", {0, 0, 0}, 1);
    ASSERT_EQ(HitName(Cast({0, 1, 0}, {0, -1, 0})), "Floor");
    EXPECT_EQ(floor.triangleCount(), 2u);

    GameObject& copy = GameObject::Instantiate(floor.gameObject());
    copy.transform().SetPosition({10, 0, 0});
    EXPECT_EQ(copy.GetComponent<MeshCollider>()->triangleCount(), 2u);
    EXPECT_NEAR(Cast({10, 1, 0}, {0, -1, 0}).distance, 1, 1e-4f);

    // Lower the original's triangles by a metre; the clone keeps its own.
    floor.SetTriangles({{-1, -1, -1}, {1, -1, -1}, {0, -1, 1}}, {0, 1, 2});
    EXPECT_NEAR(Cast({0, 1, 0}, {0, -1, 0}).distance, 2, 1e-4f);
    EXPECT_NEAR(Cast({10, 1, 0}, {0, -1, 0}).distance, 1, 1e-4f);
    floor.SetTriangles({}, {});
    EXPECT_EQ(HitName(Cast({0, 1, 0}, {0, -1, 0})), "none");

    // A shared mesh, taken from the object's MeshFilter when none is given, and taken again
    // when it grows.
    GameObject& plane = Place("Plane", {0, -3, 0});
    // The filter has to be there before the collider is added, because the collider takes its mesh
    // from it.
    plane.AddComponent<MeshFilter>().sharedMesh = &Mesh::Plane();
    MeshCollider& fromMesh = plane.AddComponent<MeshCollider>();
    EXPECT_EQ(fromMesh.sharedMesh.get(), &Mesh::Plane());
    EXPECT_NEAR(Cast({4, 1, 4}, {0, -1, 0}).distance, 4, 1e-4f);
    EXPECT_EQ(HitName(Cast({6, 1, 0}, {0, -1, 0})), "none");
    Mesh grown = Mesh::Plane();
    fromMesh.sharedMesh = &grown;
    // Taken before the insert, this is the index of the first new vertex. The added triangle
    // reaches from x = 5 to 7, beyond the original plane, and the ray at (6, 0) comes down on its
    // slanting edge.
    const size_t n = grown.vertices.size();
    grown.vertices.insert(grown.vertices.end(), {{5, 0, -1}, {7, 0, -1}, {7, 0, 1}});
    grown.triangles.insert(grown.triangles.end(), {int(n), int(n + 2), int(n + 1)});
    EXPECT_EQ(HitName(Cast({6, 1, 0}, {0, -1, 0})), "Plane");
}

// ---- Bodies ----

struct Drop {
    const char* name;
    bool meshFloor;
    float floorThickness;  // of a box floor
    float radius;
    float speed;  // downwards, at the start
};

class FallingBall : public PhysicsTest, public ::testing::WithParamInterface<Drop> {};

TEST_P(FallingBall, ComesToRestOnTheFloorAndNeverPassesThrough) {
    const Drop d = GetParam();
    if (d.meshFloor) {
        Floor("Floor", {0, 0, 0}, 20);
    } else {
        // Sunk by half its thickness, so the upper face is at y = 0 as for the mesh, and the
        // ball's centre comes to rest at a height equal to its radius.
        Box("Floor", {0, -d.floorThickness / 2, 0}, {40, d.floorThickness, 40});
    }
    SphereCollider& ball = Ball("Ball", {0, 3, 0}, d.radius);
    Rigidbody& body = ball.gameObject().AddComponent<Rigidbody>();
    body.mass = 0.1f;
    body.SetVelocity({0, -d.speed, 0});

    float lowest = 1e9f;
    // Eight seconds at 50 steps a second. The height is read after each step, so a ball that dips
    // through and is pushed back up is still noticed.
    for (int i = 0; i < 8 * 50; ++i) {
        Steps(1);
        lowest = std::min(lowest, ball.gameObject().transform().position().y);
    }
    EXPECT_GT(lowest, 0) << "the ball's centre went through the floor";
    EXPECT_NEAR(ball.gameObject().transform().position().y, d.radius, 0.01f);
    EXPECT_LT(glm::length(body.velocity()), 0.01f);
    EXPECT_EQ(HitName(Cast({0, 10, 0}, {0, -1, 0})), "Ball");
}

// A step of 0.02 s at 50 m/s covers 1 m, ten times the ball's width of 0.1. At 300 m/s it covers 6
// m, from 3 m above to well below a floor 0.02 m thick or a mesh with no thickness, so testing
// only the positions at the ends of steps would miss the contact.
INSTANTIATE_TEST_SUITE_P(Drops, FallingBall,
                         ::testing::Values(Drop{"DroppedOnABox", false, 1, 0.5f, 0},
                                           Drop{"DroppedOnABoxAtOneStepAMetre", false, 1, 0.05f, 50},
                                           Drop{"ThrownAtAThinBox", false, 0.02f, 0.05f, 300},
                                           Drop{"DroppedOnAMesh", true, 0, 0.05f, 0},
                                           Drop{"ThrownAtAMesh", true, 0, 0.05f, 300}),
                         [](const ::testing::TestParamInfo<Drop>& info) { return std::string(info.param.name); });

// As the ball game throws: from a camera 1.5 m up, zero velocity, then one continuous
// force down towards a floor meshed in 1 m blocks.
TEST_F(PhysicsTest, AThrownBallBouncesRollsAcrossMeshBlocksAndComesToRest) {
    for (int x = -4; x < 4; ++x)
        for (int z = -1; z < 7; ++z) {
            const std::string name = "Block" + std::to_string(x) + "_" + std::to_string(z);
            Floor("Block", {x + 0.5f, 0, z + 0.5f}, 0.5f).gameObject().SetName(name);
        }
    SphereCollider& ball = Ball("Ball", {0, 1.5f, 0}, 0.05f);
    ball.bounciness = 0.6f;
    Rigidbody& body = ball.gameObject().AddComponent<Rigidbody>();
    body.mass = 0.1f;
    body.SetVelocity({0, 0, 0});
    // The unit direction times 15, plus 5 upwards, is about (0, -1.71, 13.42). Over one step on
    // 0.1 kg that changes the velocity by 0.02 / 0.1 = 0.2 times as much, about (0, -0.34, 2.68)
    // m/s, and then the force is spent.
    body.AddForce(glm::normalize(glm::vec3(0, -0.5f, 1)) * 15.f + glm::vec3(0, 5, 0), ForceMode::Force);

    int bounces = 0;
    bool falling = true;
    float lowest = 1e9f;
    for (int i = 0; i < 15 * 50; ++i) {
        Steps(1);
        const float vy = body.velocity().y;
        // A bounce is a change from falling to rising faster than 0.05 m/s near the floor, so the
        // slight jitter of a rolling or resting ball does not count.
        if (falling && vy > 0.05f && ball.gameObject().transform().position().y < 0.2f) ++bounces;
        falling = vy < 0;
        lowest = std::min(lowest, ball.gameObject().transform().position().y);
    }
    EXPECT_GE(bounces, 1);
    EXPECT_GT(lowest, 0);
    EXPECT_NEAR(ball.gameObject().transform().position().y, 0.05f, 0.005f);
    EXPECT_LT(glm::length(body.velocity()), 0.01f);
    EXPECT_GT(ball.gameObject().transform().position().z, 1);  // it went where it was thrown
}

TEST_F(PhysicsTest, BouncinessMeetsAsTheAverageOfBothSurfaces) {
    // Dropped from 1 m onto a floor, each pair's highest rebound.
    auto rebound = [this](float ballBounce, float floorBounce) {
        // Each pair needs an empty world, or the floor and ball of the last pair would still be in
        // the way.
        Engine::Reset();
        Box("Floor", {0, -0.5f, 0}, {10, 1, 10}).bounciness = floorBounce;
        SphereCollider& ball = Ball("Ball", {0, 1.1f, 0}, 0.1f);
        ball.bounciness = ballBounce;
        ball.gameObject().AddComponent<Rigidbody>();
        float top = 0;
        bool fell = false;
        for (int i = 0; i < 150; ++i) {
            Steps(1);
            // Height of the ball's lowest point, 1 m at the start. Peaks count only once it has
            // come within 0.05 m of the floor, or the starting height would be the result.
            const float y = ball.gameObject().transform().position().y - 0.1f;
            if (y < 0.05f) fell = true;
            if (fell) top = std::max(top, y);
        }
        return top;
    };
    EXPECT_LT(rebound(0, 0), 0.06f);
    EXPECT_GT(rebound(1, 1), 0.8f);
    // Half the speed after the contact gives a quarter of the height, about 0.25 m. Taking the
    // larger bounciness would give nearly 1 m and the smaller one almost 0, both outside the
    // bounds.
    const float half = rebound(1, 0);  // as 0.5 on both sides
    EXPECT_GT(half, 0.15f);
    EXPECT_LT(half, 0.6f);
}

struct Push {
    const char* name;
    ForceMode mode;
    glm::vec3 expected;  // velocity after one step of 0.02 s, for 10 along x on 2 kg
};

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<Push> {};

TEST_P(ForceModes, ChangeTheVelocityOverOneStepOnly) {
    const Push p = GetParam();
    Rigidbody& body = Place("Body", {0, 0, 0}).AddComponent<Rigidbody>();
    body.gameObject().AddComponent<SphereCollider>();
    body.mass = 2;
    body.useGravity = false;
    body.AddForce({10, 0, 0}, p.mode);
    EXPECT_EQ(body.velocity(), glm::vec3(0));  // nothing before the step
    Steps(1);
    EXPECT_NEAR(glm::distance(body.velocity(), p.expected), 0, 1e-5f);
    Steps(1);  // the push is spent; the body coasts
    EXPECT_NEAR(glm::distance(body.velocity(), p.expected), 0, 1e-5f);
    // Both steps move the body by the full new velocity, so a step changes the speed first and
    // then the position.
    EXPECT_NEAR(body.gameObject().transform().position().x, 2 * 0.02f * p.expected.x, 1e-5f);
    // The same turning push, about up.
    body.AddTorque({0, 10, 0}, p.mode);
    Steps(1);
    EXPECT_GT(body.angularVelocity().y, 0);
}

// For 10 on 2 kg over 0.02 s: Force gives 10 x 0.02 / 2 = 0.1; Acceleration leaves out the mass,
// 0.2; Impulse leaves out the time, 10 / 2 = 5; VelocityChange leaves out both, 10.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModes,
                         ::testing::Values(Push{"Force", ForceMode::Force, {0.1f, 0, 0}},
                                           Push{"Acceleration", ForceMode::Acceleration, {0.2f, 0, 0}},
                                           Push{"Impulse", ForceMode::Impulse, {5, 0, 0}},
                                           Push{"VelocityChange", ForceMode::VelocityChange, {10, 0, 0}}),
                         [](const ::testing::TestParamInfo<Push>& info) { return std::string(info.param.name); });

// How finely a step is cut follows the fastest body; no speed may take that count out of
// int's range.
TEST_F(PhysicsTest, ABodyFlungBeyondAnySpeedLeavesTheStepToTheOthers) {
    Rigidbody& flung = Ball("Flung", {0, 1, 0}, 0.1f).gameObject().AddComponent<Rigidbody>();
    flung.useGravity = false;
    // Each component fits a float, whose largest value is about 3.4e38, but the length, about
    // 4.2e38, does not. Converting a float beyond int's range to int is undefined in C++, so a
    // count derived from this speed has to be limited before the conversion.
    flung.SetVelocity({3e38f, 3e38f, 0});
    Rigidbody& falling = Ball("Falling", {5, 1, 0}, 0.1f).gameObject().AddComponent<Rigidbody>();
    Steps(1);
    EXPECT_NEAR(falling.velocity().y, -9.81f * 0.02f, 1e-4f);
}

TEST_F(PhysicsTest, BodiesFallSpinAndWriteTheirPosesBack) {
    Rigidbody& falling = Place("Falling", {0, 100, 0}).AddComponent<Rigidbody>();
    Rigidbody& spinning = Place("Spinning", {10, 0, 0}).AddComponent<Rigidbody>();
    spinning.useGravity = false;
    // Any drag would leave the turn short of the 180 degrees that pi radians a second make in one
    // second.
    spinning.angularDrag = 0;
    spinning.SetAngularVelocity({0, glm::pi<float>(), 0});
    Rigidbody& still = Place("Still", {20, 0, 0}).AddComponent<Rigidbody>();
    still.isKinematic = true;
    still.AddForce({100, 0, 0}, ForceMode::VelocityChange);

    Steps(50);  // one second
    EXPECT_NEAR(falling.velocity().y, -9.81f, 1e-3f);
    // With the speed updated before the position, the fall is 9.81 x 0.02 x 0.02 x (1 + 2 + ... +
    // 50 = 1275) = 5.003 m instead of 4.905, well within the tolerance of 0.15.
    EXPECT_NEAR(falling.gameObject().transform().position().y, 100 - 9.81f * 0.5f, 0.15f);  // stepwise, a little lower
    EXPECT_NEAR(spinning.gameObject().transform().eulerAngles().y, 180, 0.1f);
    EXPECT_EQ(still.gameObject().transform().position(), glm::vec3(20, 0, 0));

    // A transform moved by hand puts the body there, keeping its velocity.
    falling.gameObject().transform().SetPosition({0, 50, 0});
    Steps(1);
    // The speed kept is 9.81 and this step adds 0.196, so the body moves at about 10 m/s for 0.02
    // s: 0.2 m down.
    EXPECT_NEAR(falling.gameObject().transform().position().y, 50 - 10.0f * 0.02f, 0.01f);
    // A kinematic body follows its transform, and rays meet it there.
    still.gameObject().AddComponent<BoxCollider>();
    still.gameObject().transform().SetPosition({20, 0, 5});
    Steps(1);
    EXPECT_EQ(HitName(Cast({20, 0, 0}, kForward)), "Still");
    EXPECT_EQ(still.gameObject().transform().position(), glm::vec3(20, 0, 5));

    // Scenarios read the same values through the registry.
    const FieldInfo* v = Registry::Find("Rigidbody")->FindField("velocity");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get(falling).ToString(), ValueTraits<glm::vec3>::To(falling.velocity()).ToString());
}

TEST_F(PhysicsTest, AClonedBodyMovesOnItsOwnAndADestroyedOneLeavesTheWorld) {
    Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SphereCollider& ball = Ball("Ball", {0, 0.5f, 0}, 0.5f);
    Rigidbody& body = ball.gameObject().AddComponent<Rigidbody>();
    Steps(1);
    GameObject& clone = GameObject::Instantiate(ball.gameObject());
    // Moved before a step runs, or the clone would start inside the original and the two would
    // collide.
    clone.transform().SetPosition({0, 5, 0});
    clone.GetComponent<Rigidbody>()->SetVelocity({1, 0, 0});
    // In half a second the clone drifts about 0.5 m along x and falls about 1.3 m from 5, while
    // the original stays at rest on the floor.
    Steps(25);
    EXPECT_NEAR(ball.gameObject().transform().position().y, 0.5f, 0.01f);
    EXPECT_NEAR(body.velocity().x, 0, 1e-3f);
    EXPECT_GT(clone.transform().position().x, 0.4f);
    EXPECT_LT(clone.transform().position().y, 4);

    GameObject::Destroy(&ball.gameObject());
    Frames(1);
    EXPECT_EQ(HitName(Cast({-2, 10, 0}, {0, -1, 0})), "Floor");
    // The floor going wakes what slept on it.
    GameObject::Destroy(GameObject::Find("Floor"));
    Steps(30);
    EXPECT_LT(clone.transform().position().y, 0);
}

TEST_F(PhysicsTest, ResetEmptiesTheWorldAndRestoresGravity) {
    // Gravity belongs to the world and not to an object, so removing the objects alone would leave
    // it at 0.
    Physics::SetGravity({0, 0, 0});
    Box("Box", {0, 0, 5});
    Engine::Reset();
    EXPECT_EQ(Physics::gravity(), glm::vec3(0, -9.81f, 0));
    EXPECT_EQ(HitName(Cast({0, 0, 0}, kForward)), "none");
}

}  // namespace
}  // namespace retablo::testing
