/*
 * Hands out, by the parity of the index, one of two types whose Update is only a compiler memory
 * barrier, so calls through Step alternate between two targets.
 */
#include "bench/support/BaselineSteps.h"

#include <benchmark/benchmark.h>

namespace retablo::bench {

Step::~Step() = default;

struct StepA : Step {
    void Update() override;
};
struct StepB : Step {
    void Update() override;
};
void StepA::Update() { benchmark::ClobberMemory(); }
void StepB::Update() { benchmark::ClobberMemory(); }

std::unique_ptr<Step> MakeStep(int index) {
    if (index % 2 == 0) return std::make_unique<StepA>();
    return std::make_unique<StepB>();
}

void Refresh(Step& step) { step.skip = 0; }

}  // namespace retablo::bench
