/*
 * Makes a folder with a unique name and deletes it with its contents when the owning object dies;
 * a moved-from object has an empty path and deletes nothing.
 */
#include "app/TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace retablo {

std::optional<TemporaryFolder> TemporaryFolder::Make(std::string_view purpose, std::string& why) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/retablo-" + std::string(purpose) + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so on success pattern holds the real path.
    if (!::mkdtemp(pattern.data())) {
        why = pattern.substr(0, pattern.size() - 6) + "...: cannot make a temporary folder: " + std::strerror(errno);
        return std::nullopt;
    }
    return TemporaryFolder(std::move(pattern));
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;  // what cannot be removed stays in the temporary folder
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace retablo
