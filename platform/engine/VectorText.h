#pragma once
// Vectors written as the engine writes them in text: "(x, y)", one decimal each.
#include <fmt/format.h>
#include <glm/vec2.hpp>

#include <string>

namespace retablo {

inline std::string VectorText(const glm::vec2& v) { return fmt::format("({:.1f}, {:.1f})", v.x, v.y); }

}  // namespace retablo
