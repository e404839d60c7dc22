/*
 * Makes version 4 UUIDs from libuuid's random source or, once SeedIds has set one, from a
 * repeatable generator. Seeded holds that generator for the whole process, and NewUuid advances it
 * by two draws per ID.
 */
#include "platform/storage/Uuid.h"

#include <uuid/uuid.h>

#include <random>

namespace retablo::storage {
namespace {
std::optional<std::mt19937_64>& Seeded() {
    static std::optional<std::mt19937_64> source;
    return source;
}
}  // namespace

void SeedIds(std::optional<std::uint64_t> seed) {
    // Seeding again with the same number restarts the sequence.
    if (seed) Seeded().emplace(*seed);
    else Seeded().reset();
}

std::string NewUuid() {
    uuid_t id;
    if (auto& source = Seeded()) {
        for (size_t i = 0; i < sizeof id; i += 8) {
            const std::uint64_t bits = (*source)();
            // Taking bytes by shifts, lowest first, gives the same ID whatever the machine's byte
            // order.
            for (size_t b = 0; b < 8; ++b) id[i + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
        id[6] = static_cast<unsigned char>((id[6] & 0x0f) | 0x40);  // version 4
        id[8] = static_cast<unsigned char>((id[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    } else {
        uuid_generate_random(id);
    }
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

}  // namespace retablo::storage
