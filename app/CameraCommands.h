#pragma once
// What the camera commands leave for the lines checked after them.
namespace retablo {

// Whether a `tracker real` line came before, in the scenario being checked: then the real
// tracker finds targets and `target found/lost` lines are refused.
bool RealTrackerWhileChecking();

}  // namespace retablo
