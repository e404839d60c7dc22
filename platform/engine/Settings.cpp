/*
 * Reads a setting from the environment, else returns the caller's fallback.
 */
#include "platform/engine/Settings.h"

#include <cctype>
#include <cstdlib>

namespace retablo {

std::string Settings::Get(std::string_view name, std::string_view fallback) {
    std::string key = "RETABLO_";
    // The name `publisher_url` gives RETABLO_PUBLISHER_URL; the cast keeps toupper defined for
    // negative chars.
    for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A variable set but empty still wins over the fallback.
    if (const char* v = std::getenv(key.c_str())) return v;
    return std::string(fallback);
}

}  // namespace retablo
