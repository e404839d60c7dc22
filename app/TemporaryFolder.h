#pragma once
// A fresh folder of a run's own under the system's temporary folder, removed with all it
// holds when the run is done.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace retablo {

class TemporaryFolder {
public:
    // A new folder retablo-PURPOSE-XXXXXX in $TMPDIR (or /tmp), made by this process alone;
    // none, and why, when it cannot be made.
    static std::optional<TemporaryFolder> Make(std::string_view purpose, std::string& why);
    TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept {
        std::swap(path_, other.path_);  // what this held goes with other
        return *this;
    }
    ~TemporaryFolder();
    const std::string& path() const { return path_; }

private:
    explicit TemporaryFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace retablo
