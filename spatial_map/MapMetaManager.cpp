#include "spatial_map/MapMetaManager.h"

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace SpatialMap_SparseSpatialMap {
namespace {

namespace fs = std::filesystem;
using retablo::Format;
namespace Debug = retablo::Debug;

constexpr std::string_view kFolder = "/SparseSpatialMap";
constexpr std::string_view kExtension = ".meta";
// A save writes ".ID.meta.tmp" beside the description and renames it over it. The name
// never matches "*.meta", and there is at most one per map: the next save reuses it.
constexpr std::string_view kTempSuffix = ".meta.tmp";

constexpr std::string_view kCannotRead = "{0}: {1}";
constexpr std::string_view kCannotSave = "Cannot save {0}: {1}";
constexpr std::string_view kCannotDelete = "Cannot delete {0}: {1}";
constexpr std::string_view kRefusedId = "Cannot {0} map {1}: a map ID must not contain \"/\" or NUL";

std::optional<std::string>& RootSlot() {
    static std::optional<std::string> root;
    return root;
}

MapMetaManager::SaveStepHook& StepHook() {
    static MapMetaManager::SaveStepHook hook;
    return hook;
}

// The ID is only ever a file name inside the folder.
bool IsFileName(std::string_view id) {
    return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

std::string Quoted(std::string_view id) {
    std::string out = "\"";
    for (char c : id) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out + "\"";
}

std::system_error LastError() { return std::system_error(errno, std::generic_category()); }

void Step(std::string_view step) {
    if (StepHook())
        if (int error = StepHook()(step)) throw std::system_error(error, std::generic_category());
}

// Writes text to temp, makes it durable, and renames it over path, so that path always
// holds either its old content or text, whole.
void WriteReplacing(const std::string& folder, const std::string& temp, const std::string& path,
                    std::string_view text) {
    int fd = -1;
    bool tempExists = false;
    try {
        Step("open");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw LastError();
        tempExists = true;
        for (size_t done = 0; done < text.size();) {
            Step("write");
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno != EINTR) throw LastError();
            if (n > 0) done += static_cast<size_t>(n);
        }
        Step("sync");
        if (::fsync(fd) != 0) throw LastError();
        Step("close");
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) throw LastError();
        Step("rename");
        if (::rename(temp.c_str(), path.c_str()) != 0) throw LastError();
        tempExists = false;
        // The rename itself is only durable once the folder is.
        Step("sync folder");
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) throw LastError();
        const int synced = ::fsync(dir);
        const int error = errno;
        ::close(dir);
        if (synced != 0) throw std::system_error(error, std::generic_category());
    } catch (...) {
        if (fd >= 0) ::close(fd);
        if (tempExists) ::unlink(temp.c_str());
        throw;
    }
}

// Reads the whole file name in the folder open as dir; on failure says why.
bool ReadWholeFile(int dir, const char* name, std::string& text, std::string& why) {
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::generic_category().message(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // A description never changes in place (saves rename a new file over it), so its size
    // is known up front.
    size_t done = 0;
    if (ok) text.resize(static_cast<size_t>(st.st_size));
    while (ok && done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!ok) why = std::generic_category().message(errno);
    ::close(fd);
    text.resize(done);
    return ok;
}

bool IsLeftover(std::string_view name) { return name.starts_with('.') && name.ends_with(kTempSuffix); }

// Files are opened by name relative to the open folder: the map list reads every file each
// time it is shown, and walking the whole path again for each one is a good part of the cost.
std::vector<std::shared_ptr<MapMeta>> Scan(const std::string& folder, const MapMetaManager::ReadFailure& failed,
                                           bool removeLeftovers) {
    std::vector<std::shared_ptr<MapMeta>> list;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) {
        failed(folder, std::generic_category().message(errno));
        return list;
    }
    const int dir = ::dirfd(listing);
    std::string text, why;
    MapMeta meta;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0) failed(folder, std::generic_category().message(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        const bool description = name.ends_with(kExtension);
        if (!description && !(removeLeftovers && IsLeftover(name))) continue;
        if (entry->d_type != DT_REG) {
            struct stat st {};
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
            if (::fstatat(dir, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        if (!description) {
            ::unlinkat(dir, entry->d_name, 0);
        } else if (ReadWholeFile(dir, entry->d_name, text, why) && FromJson(text, meta, why)) {
            list.push_back(std::make_shared<MapMeta>(std::move(meta)));
        } else {
            failed(folder + "/" + entry->d_name, why);
        }
    }
    ::closedir(listing);
    return list;
}

}  // namespace

const std::string& MapMetaManager::root() {
    std::optional<std::string>& root = RootSlot();
    if (!root) root = retablo::Application::persistentDataPath() + std::string(kFolder);
    return *root;
}

const std::string& MapMetaManager::GetRootPath() {
    const std::string& folder = root();
    std::error_code ec;
    if (!fs::is_regular_file(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) throw std::system_error(ec, folder);
    }
    return folder;
}

std::string MapMetaManager::GetPath(const std::string& id) {
    return GetRootPath() + "/" + id + std::string(kExtension);
}

std::vector<std::shared_ptr<MapMeta>> MapMetaManager::LoadAll() {
    const ReadFailure logFailure = [](const std::string& path, const std::string& why) {
        Debug::LogError(Format(kCannotRead, path, why));
    };
    try {
        const std::string& folder = GetRootPath();
        // Saves run one at a time on the main thread, so none is under way now: any temp
        // file is left from a save that was cut short.
        return Scan(folder, logFailure, true);
    } catch (const std::exception& e) {
        Debug::LogError(e.what());
        return {};
    }
}

std::vector<std::shared_ptr<MapMeta>> MapMetaManager::ReadFolder(const std::string& folder, const ReadFailure& failed) {
    return Scan(folder, failed, false);
}

bool MapMetaManager::Save(const MapMeta& meta) {
    const std::string& id = meta.Map.ID;
    if (!IsFileName(id)) {
        Debug::LogError(Format(kRefusedId, "save", Quoted(id)));
        return false;
    }
    try {
        const std::string path = GetPath(id);
        std::string text, why;
        // Checked before anything is written, so a value JSON cannot hold leaves the old file.
        if (!ToJson(meta, text, why)) throw std::runtime_error(why);
        WriteReplacing(root(), root() + "/." + id + std::string(kTempSuffix), path, text);
        return true;
    } catch (const std::exception& e) {
        Debug::LogError(Format(kCannotSave, root() + "/" + id + std::string(kExtension), e.what()));
        return false;
    }
}

bool MapMetaManager::Delete(const MapMeta& meta) {
    const std::string& id = meta.Map.ID;
    if (!IsFileName(id)) {
        Debug::LogError(Format(kRefusedId, "delete", Quoted(id)));
        return false;
    }
    try {
        const std::string path = GetPath(id);
        std::error_code unknown;  // a file that cannot even be looked at counts as absent
        if (!fs::is_regular_file(path, unknown)) return false;
        if (::unlink(path.c_str()) != 0) throw LastError();
        return true;
    } catch (const std::exception& e) {
        Debug::LogError(Format(kCannotDelete, root() + "/" + id + std::string(kExtension), e.what()));
        return false;
    }
}

void MapMetaManager::ResetRootForTests() { RootSlot().reset(); }

void MapMetaManager::SetSaveStepHookForTests(SaveStepHook hook) { StepHook() = std::move(hook); }

}  // namespace SpatialMap_SparseSpatialMap
