/*
 * Reads the virtual axis at each physics step and turns the object in proportion to it.
 */
#include "guide/Rotacion.h"

#include "platform/engine/Input.h"
#include "platform/engine/Registry.h"

namespace BodyGuide {

using namespace retablo;

namespace {
constexpr float kDegreesPerStep = 5;
}  // namespace

void Rotacion::FixedUpdate() {
    const float a = VirtualInput::GetAxis(horizontalAxis);
    Transform& t = gameObject().transform();
    // The two minus signs cancel: 0.5 turns 2.5 degrees about the upward axis, and -0.5 below
    // turns -2.5.
    if (a > 0) t.RotateAround({0, -1, 0}, -(a * kDegreesPerStep));
    if (a < 0) t.RotateAround({0, 1, 0}, a * kDegreesPerStep);
}

RETABLO_CLASS(Rotacion, Behaviour) { c.Field("horizontalAxis", &Rotacion::horizontalAxis); }

}  // namespace BodyGuide
