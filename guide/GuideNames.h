#pragma once
// Names and values of the guide that several of its behaviours share.
#include <glm/vec3.hpp>

#include <string_view>

namespace BodyGuide {

// The part every system model keeps on screen when another part is chosen.
inline constexpr std::string_view kAlwaysShownPart = "Body_2";
// The bottom menu's state that closes the plus sub-menu; the video panel plays it too.
inline constexpr const char* kClosePlusState = "CloseButtonPlus";
// The local Euler angles a system model rests at.
inline const glm::vec3 kRestEuler{90, 180, 0};

}  // namespace BodyGuide
