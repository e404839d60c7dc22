#pragma once
// Settings of the app: values that are not code (web addresses, keys), each with a default
// and overridable from the environment as RETABLO_<NAME> (for example
// RETABLO_PUBLISHER_URL).
#include <string>
#include <string_view>

namespace retablo {

class Settings {
public:
    static std::string Get(std::string_view name, std::string_view fallback);
};

}  // namespace retablo
