#pragma once
// New identifiers: every ID the app makes (cloud maps) comes from here.
#include <string>

namespace retablo::storage {

// A new random (version 4) UUID in lowercase, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string NewUuid();

}  // namespace retablo::storage
