#pragma once
// The app's manifest of scenes (BuildList.cpp).
#include <span>
#include <string_view>

namespace retablo {

// Every scene the app has, in build order, the launcher first, whether built yet or not.
std::span<const std::string_view> AppScenes();

}  // namespace retablo
