/*
 * Keeps named pieces of work and runs one on each request, leaving it registered.
 */
#include "platform/engine/Prepare.h"

#include <map>
#include <string>

namespace retablo {
namespace {
std::map<std::string, std::function<void()>, std::less<>>& Preparations() {
    static std::map<std::string, std::function<void()>, std::less<>> all;
    return all;
}
}  // namespace

bool RegisterPreparation(std::string_view name, std::function<void()> prepare) {
    Preparations()[std::string(name)] = std::move(prepare);
    return true;
}

void Prepare(std::string_view name) {
    const auto& all = Preparations();
    // An empty function also counts as nothing registered, since calling one would throw
    // std::bad_function_call.
    if (auto it = all.find(name); it != all.end() && it->second) it->second();
}

}  // namespace retablo
