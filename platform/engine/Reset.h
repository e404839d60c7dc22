#pragma once
// One reset seam for every service that keeps state between frames: each registers, once,
// how it returns to its state at start-up, and Engine::Reset runs them all (the scenario
// runner calls it between runs, tests before each test). Registration returns true, so a
// service can register from a static initialiser:
//
//     const bool kResets = RegisterReset(&Input::Reset);
namespace retablo {

bool RegisterReset(void (*reset)());
// Runs every registered reset, in registration order.
void ResetServices();

}  // namespace retablo
