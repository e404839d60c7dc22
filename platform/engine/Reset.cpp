/*
 * Collects reset callbacks and runs them in registration order.
 */
#include "platform/engine/Reset.h"

#include <vector>

namespace retablo {
namespace {
std::vector<void (*)()>& Resets() {
    // Built on first call, so static initialisers in other source files can register in any order.
    static std::vector<void (*)()> resets;
    return resets;
}
}  // namespace

bool RegisterReset(void (*reset)()) {
    Resets().push_back(reset);
    return true;
}

void ResetServices() {
    for (auto* reset : Resets()) reset();
}

}  // namespace retablo
