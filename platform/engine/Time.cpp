/*
 * Holds frame time and physics time in one static State. BeginFrame advances the first by the
 * duration it is given, AdvanceFixed the second by one fixed step; neither moves the other.
 */
#include "platform/engine/Time.h"

#include "platform/engine/Reset.h"

namespace retablo {
namespace {
struct State {
    double time = 0, dt = 0, fixedDt = 0.02, fixedTime = 0;
    long frame = 0;
};
State& S() {
    static State s;
    return s;
}
const bool kTimeResets = RegisterReset(Service::Time, &Time::Reset);
}  // namespace

double Time::time() { return S().time; }
double Time::deltaTime() { return S().dt; }
long Time::frameCount() { return S().frame; }
double Time::fixedDeltaTime() { return S().fixedDt; }
void Time::SetFixedDeltaTime(double seconds) { S().fixedDt = seconds; }
double Time::fixedTime() { return S().fixedTime; }

void Time::BeginFrame(double dt) {
    S().frame += 1;
    S().dt = dt;
    S().time += dt;
}
void Time::AdvanceFixed() { S().fixedTime += S().fixedDt; }
// Also undoes SetFixedDeltaTime: the step is 0.02 again.
void Time::Reset() { S() = State{}; }

}  // namespace retablo
