#pragma once
// The body-system key that ties a target's system to its page set: the second piece of a
// name split at every "_", keeping empty pieces. "Sistema_Oseo" and "Paginado_Oseo" share
// the key "Oseo"; "a__b" and "a_" have the empty key; a name without "_" has none.
#include <optional>
#include <string_view>

namespace BodyGuide {

inline std::optional<std::string_view> BodySystemKey(std::string_view name) {
    size_t first = name.find('_');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = name.find('_', first + 1);
    return name.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

// Exact and case-sensitive; a name without a key matches nothing, not even another such name.
inline bool SameBodySystem(std::string_view a, std::string_view b) {
    auto ka = BodySystemKey(a), kb = BodySystemKey(b);
    return ka && kb && *ka == *kb;
}

}  // namespace BodyGuide
