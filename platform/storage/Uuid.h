#pragma once
// New identifiers: every ID the app makes (cloud maps) comes from here.
#include <cstdint>
#include <optional>
#include <string>

namespace retablo::storage {

// A new random (version 4) UUID in lowercase, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string NewUuid();

// From now on, IDs follow from the seed, so two runs with one seed make the same ones; with
// none, they are the system's random ones again. Temporary file names never follow it.
void SeedIds(std::optional<std::uint64_t> seed);

}  // namespace retablo::storage
