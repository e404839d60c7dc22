/*
 * Checks the camera's mapping between screen pixels and the world in both directions: a pixel
 * becomes a ray, and a world point becomes a pixel with a signed depth. Each test sets the screen
 * size before it asks for a ray, because pixel coordinates have a meaning only against that size.
 */
#include "platform/engine/Screen.h"
#include "platform/render/Camera.h"
#include "tests/Fixture.h"

#include <glm/gtc/quaternion.hpp>

namespace retablo::testing {
namespace {

class CameraTest : public EngineTest {
protected:
    Camera& MakeCamera(glm::vec3 position, glm::vec3 euler) {
        GameObject& g = GameObject::Create("Cam");
        g.transform().SetPosition(position);
        g.transform().SetEulerAngles(euler);
        return g.AddComponent<Camera>();
    }
};

TEST_F(CameraTest, CentreRayLooksForwardAndCornersSpanTheFieldOfView) {
    Screen::SetSize(1080, 1920);
    Camera& cam = MakeCamera({0, 1.5f, 0}, {0, 0, 0});
    Ray centre = cam.ScreenPointToRay({540, 960});
    EXPECT_NEAR(centre.direction.z, 1, 1e-6);
    EXPECT_NEAR(centre.origin.y, 1.5f, 1e-6);
    // The top edge is 30 degrees above the axis.
    Ray top = cam.ScreenPointToRay({540, 1920});
    EXPECT_NEAR(glm::degrees(std::atan2(top.direction.y, top.direction.z)), 30, 1e-3);
    // Right of the screen is +x.
    EXPECT_GT(cam.ScreenPointToRay({1080, 960}).direction.x, 0);
}

TEST_F(CameraTest, ScreenPointRoundTripsThroughTheWorld) {
    Screen::SetSize(1080, 1920);
    // Three different angles and an offset position, so that a slip in rotation order or
    // translation shows, which a level camera would hide.
    Camera& cam = MakeCamera({1, 2, 3}, {20, 35, 5});
    for (glm::vec2 p : {glm::vec2{10, 20}, glm::vec2{540, 960}, glm::vec2{1000, 1800}}) {
        Ray r = cam.ScreenPointToRay(p);
        glm::vec3 s = cam.WorldToScreenPoint(r.GetPoint(2.5f));
        EXPECT_NEAR(s.x, p.x, 1e-2);
        EXPECT_NEAR(s.y, p.y, 1e-2);
        EXPECT_GT(s.z, 0);
    }
    // Stepping back from the camera against its centre ray gives a point behind it, and only the
    // sign of the depth tells.
    EXPECT_LT(cam.WorldToScreenPoint(cam.gameObject().transform().position() - cam.ScreenPointToRay({540, 960}).direction).z, 0);
}

}  // namespace
}  // namespace retablo::testing
