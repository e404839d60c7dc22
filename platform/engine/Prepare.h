#pragma once
// Work that a service would otherwise do in the frame that first needs it (a library
// loaded, a world made), done ahead by code that knows it is coming: the dense mesher
// readies the physics world for its blocks' colliders when it starts, so that its first
// block is not also the frame that loads the physics module.
#include <functional>
#include <string_view>

namespace retablo {

// Registered once, from a static initialiser; a second registration under a name replaces
// the first.
bool RegisterPreparation(std::string_view name, std::function<void()> prepare);
// Runs what was registered under the name; nothing when nothing was.
void Prepare(std::string_view name);

}  // namespace retablo
