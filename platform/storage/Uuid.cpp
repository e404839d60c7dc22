#include "platform/storage/Uuid.h"

#include <uuid/uuid.h>

namespace retablo::storage {

std::string NewUuid() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

}  // namespace retablo::storage
