#pragma once
// The baseline of the frame benchmark: objects with one virtual step and the flags the
// engine's step loop reads before and after the call. The overrides live in their own
// source file, so the loop that calls them cannot see which one an object has and makes a
// real indirect call, as the engine's loop does.
#include <cstdint>
#include <memory>

namespace retablo::bench {

struct Step {
    static constexpr uint8_t kSkipUpdate = 1;
    virtual ~Step();
    virtual void Update() = 0;
    bool live = true;
    uint8_t skip = 0;
};

// Alternately one of two overrides, each doing what the scene's idle behaviours do.
std::unique_ptr<Step> MakeStep(int index);

// What the engine does when a step turns out to have no body; never reached here.
void Refresh(Step& step);

}  // namespace retablo::bench
