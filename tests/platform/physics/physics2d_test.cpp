// 2D physics: which colliders a point or a ray finds, and when bodies move.
#include "platform/physics/Physics2D.h"
#include "platform/engine/Time.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <fmt/format.h>

namespace retablo {
namespace {

class Physics2DTest : public testing::EngineTest {
protected:
    // Returns the collider so that a caller can go on to change its offset, its enabled state or
    // its object's transform.
    BoxCollider2D& Box(const char* name, glm::vec2 at, glm::vec2 size, GameObject* parent = nullptr) {
        GameObject& g = GameObject::Create(name, parent);
        g.transform().SetPosition({at, 0});
        BoxCollider2D& b = g.AddComponent<BoxCollider2D>();
        b.size = size;
        return b;
    }
};

struct Probe {
    glm::vec2 point;
    // Compared as text with the object's name, so no box here may itself be called "none".
    const char* found;  // none for nullptr
};
class PointQuery : public Physics2DTest, public ::testing::WithParamInterface<Probe> {
protected:
    void SetUp() override {
        Physics2DTest::SetUp();
        // The boxes stand 200 apart and do not overlap, so a point can lie in only one of them,
        // except for First and Second.
        Box("Plain", {100, 100}, {40, 20});
        // 10 x 10 scaled to 20 x 40, turned 90 degrees: 40 wide and 20 high on screen.
        BoxCollider2D& turned = Box("Turned", {300, 100}, {10, 10});
        turned.gameObject().transform().SetEulerAngles({0, 0, 90});
        turned.gameObject().transform().SetLocalScale({2, 4, 1});
        // The offset moves the box but not its object: it covers x 515 to 525, so the object's own
        // position at 500 lies outside.
        Box("Offset", {500, 100}, {10, 10}).offset = {20, 0};
        // This box and Hidden are probed at their centres, so a miss there comes from being
        // switched off, not from the geometry.
        Box("Off", {700, 100}, {100, 100}).SetEnabled(false);
        Box("Hidden", {900, 100}, {100, 100}).gameObject().SetActive(false);
        // First and Second cover the same area, so only the order they were made in can decide
        // between them.
        Box("First", {1100, 100}, {10, 10});
        Box("Second", {1100, 100}, {10, 10});
    }
};

TEST_P(PointQuery, FindsTheFirstEnabledActiveColliderThatContainsThePoint) {
    const Probe p = GetParam();
    Collider2D* c = Physics2D::OverlapPoint(p.point);
    EXPECT_EQ(c ? c->gameObject().name() : std::string("none"), p.found);
    // A ray with no direction and no length must give the very same collider, or null where the
    // point finds nothing.
    RaycastHit2D hit = Physics2D::Raycast(p.point, {0, 0}, 0);  // the same query as a ray
    EXPECT_EQ(hit.collider, c);
}

// Plain reaches from 80 to 120 and from 90 to 110, so (120, 110) is its corner and 121 or 111 is
// just outside. For Turned, (319, 109) is inside only if the rotation counts, and (300, 115) would
// be inside only if it were ignored.
INSTANTIATE_TEST_SUITE_P(Points, PointQuery,
                         ::testing::Values(Probe{{100, 100}, "Plain"}, Probe{{120, 110}, "Plain"},  // edge holds
                                           Probe{{121, 100}, "none"}, Probe{{100, 111}, "none"},
                                           Probe{{319, 109}, "Turned"}, Probe{{300, 115}, "none"},
                                           Probe{{520, 100}, "Offset"}, Probe{{500, 100}, "none"},
                                           Probe{{700, 100}, "none"}, Probe{{900, 100}, "none"},
                                           Probe{{1100, 100}, "First"}),
                         [](const auto& info) {
                             const Probe& p = info.param;
                             // Test names must be unique within the suite; the coordinates see to
                             // that, since no point is probed twice.
                             return testing::CaseName(fmt::format("At{}_{}_{}", p.point.x, p.point.y, p.found));
                         });

TEST_F(Physics2DTest, ARayFindsTheNearestColliderWithinItsLength) {
    // Far is made first, so an answer by creation order instead of distance would fail.
    Box("Far", {300, 0}, {20, 20});
    Box("Near", {200, 0}, {20, 20});
    RaycastHit2D hit = Physics2D::Raycast({0, 0}, {2, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->gameObject().name(), "Near");
    // Near's left side is at 200 - 10 = 190. The direction is 2 long, yet the distance is in world
    // units, not multiples of the direction.
    EXPECT_NEAR(hit.distance, 190, 1e-3);
    // 150 ends short of the side at 190, so nothing is hit.
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 150));
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, 1}));
}

TEST_F(Physics2DTest, ABodyMovesAtTheNextPhysicsStepOnly) {
    GameObject& g = GameObject::Create("Body");
    g.transform().SetPosition({0, 0, 7});
    Rigidbody2D& body = g.AddComponent<Rigidbody2D>();
    Frames(1);  // fixed steps of 0.02 s: none in the first frame of 1/60 s
    body.MovePosition({50, 60});
    body.MovePosition({30, 40});  // the last one holds
    EXPECT_EQ(g.transform().position(), glm::vec3(0, 0, 7));
    Frames(1);  // 0.033 s: one step
    // Only x and y are taken from the move; the object keeps its z of 7.
    EXPECT_EQ(g.transform().position(), glm::vec3(30, 40, 7));

    body.velocity = {100, 0};
    Frames(1);  // 0.05 s: one more step of 0.02 s
    // 30 + 100 × 0.02 = 32.
    EXPECT_NEAR(g.transform().position().x, 32, 1e-4);
    // With the velocity cleared, only the MovePosition below could change x, and it would bring it
    // to 0.
    body.velocity = {0, 0};
    g.SetActive(false);
    body.MovePosition({0, 0});  // an inactive body does not move
    // Three frames take the clock from 0.05 s to 0.1 s, enough for more physics steps, so the body
    // had its chance to move.
    Frames(3);
    EXPECT_NEAR(g.transform().position().x, 32, 1e-4);
}

}  // namespace
}  // namespace retablo
