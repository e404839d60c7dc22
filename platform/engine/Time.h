#pragma once
// Frame and game time. Frame N runs at the game time reached after the durations of frames
// 1 to N; before the first frame both are 0.
namespace retablo {

class Time {
public:
    static double time();
    static double deltaTime();
    static long frameCount();
    // Length of one physics step; 0.02 s unless the scene sets another.
    static double fixedDeltaTime();
    static void SetFixedDeltaTime(double seconds);
    static double fixedTime();

    // Used by the engine's frame loop.
    static void BeginFrame(double dt);
    static void AdvanceFixed();
    static void Reset();
};

}  // namespace retablo
