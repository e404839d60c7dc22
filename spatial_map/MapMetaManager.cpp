#include "spatial_map/MapMetaManager.h"

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

namespace fs = std::filesystem;
using retablo::Format;
namespace Debug = retablo::Debug;

constexpr std::string_view kFolder = "/SparseSpatialMap";
constexpr std::string_view kExtension = ".meta";
// A save writes ".ID.meta.XXXXXX.tmp" beside the description, under a name of its own that
// it creates, and renames it over the description. The name never matches "*.meta".
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandom = 6;

constexpr std::string_view kMaxBytesSetting = "MAX_DESCRIPTION_BYTES";
constexpr size_t kDefaultMaxBytes = 16 << 20;

constexpr std::string_view kCannotRead = "{0}: {1}";
constexpr std::string_view kCannotSave = "Cannot save {0}: {1}";
constexpr std::string_view kCannotDelete = "Cannot delete {0}: {1}";
constexpr std::string_view kRefusedId = "Cannot {0} map {1}: {2}";
constexpr std::string_view kTooLarge = "too large";
constexpr std::string_view kLinkedFolder = "the store folder is a symbolic link";
constexpr std::string_view kOtherId = "Map.ID {0} does not match the file name";

std::optional<std::string>& RootSlot() {
    static std::optional<std::string> root;
    return root;
}

MapMetaManager::SaveStepHook& StepHook() {
    static MapMetaManager::SaveStepHook hook;
    return hook;
}

// The folder is fixed at first use within a run; after a reset the next run fixes its own.
const bool kResets = retablo::RegisterReset([] { RootSlot().reset(); });

std::string Quoted(std::string_view id) {
    std::string out = "\"";
    for (char c : id) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out + "\"";
}

std::string ErrorText(int error) { return std::generic_category().message(error); }
std::system_error LastError() { return std::system_error(errno, std::generic_category()); }

// Why id cannot name a description file in the folder, or empty when it can. The ID is only
// ever a file name inside the folder; the cloud service's IDs (UUIDs) always pass.
std::string IdProblem(std::string_view id) {
    if (id.empty()) return "a map ID must not be empty";
    if (id == "." || id == "..") return "a map ID must not be \".\" or \"..\"";
    if (id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos)
        return "a map ID must not contain \"/\" or NUL";
    for (size_t i = 0; i < id.size(); ++i) {
        const auto c = static_cast<unsigned char>(id[i]);
        const bool c1 = c == 0xC2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) <= 0x9F &&
                        static_cast<unsigned char>(id[i + 1]) >= 0x80;
        if (c < 0x20 || c == 0x7F || c1) return "a map ID must not contain control characters";
    }
    return {};
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A folder open for the operations inside it.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : fd(fd) {}
    Folder(Folder&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Folder& operator=(Folder&&) = delete;
    ~Folder() {
        if (fd >= 0) ::close(fd);
    }
    int get() const { return fd; }

private:
    int fd = -1;
};

// Opens the store folder, never through a symbolic link in its place: what the store reads
// and writes stays inside the data folder. On failure says why, and error is the errno value.
std::optional<Folder> OpenFolder(const std::string& folder, std::string& why, int& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Folder(fd);
    error = errno;
    struct stat st {};
    if ((error == ENOTDIR || error == ELOOP) && ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        why = kLinkedFolder;
    else
        why = ErrorText(error);
    return std::nullopt;
}

Folder OpenFolderOrThrow(const std::string& folder) {
    std::string why;
    int error = 0;
    std::optional<Folder> dir = OpenFolder(folder, why, error);
    if (!dir) throw std::runtime_error(why);
    return std::move(*dir);
}

// Looks through the folder for fileName: true when a file of that very name is there, and
// otherwise the name of one that differs from it only in case, if any. On a file system that
// ignores case, that one is the file an operation on fileName would reach.
bool FindName(int dir, std::string_view fileName, std::string& caseVariant) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw LastError();
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category());
    }
    bool exact = false;
    caseVariant.clear();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == fileName) exact = true;
        else if (caseVariant.empty() && SameIgnoringCase(name, fileName)) caseVariant = name;
    }
    ::closedir(listing);
    if (exact) caseVariant.clear();
    return exact;
}

// Why an operation on map id must not go ahead in the folder: another map's file differs
// from its file name only in case.
std::string CaseProblem(int dir, const std::string& id) {
    const std::string name = id + std::string(kExtension);
    std::string swapped = name;
    for (char& c : swapped) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (swapped == name) return {};  // no letters: no other name differs only in case
    // A file of this very name on a file system that tells case apart is the map's own: the
    // store is only listed (which costs time in a large store) when that cannot be told.
    struct stat own {}, other {};
    if (::fstatat(dir, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
        (::fstatat(dir, swapped.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 || other.st_ino != own.st_ino ||
         other.st_dev != own.st_dev))
        return {};
    std::string variant;
    FindName(dir, name, variant);
    if (variant.empty()) return {};
    return Format("the store holds {0}, whose name differs from it only in case", Quoted(variant));
}

void Step(std::string_view step) {
    if (StepHook())
        if (int error = StepHook()(step)) throw std::system_error(error, std::generic_category());
}

std::string RandomLetters(size_t count) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Seeded afresh each time, so that processes forked from one another draw other names.
    std::random_device device;
    std::mt19937_64 random{(uint64_t{device()} << 32) ^ device()};
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    std::string out;
    for (size_t i = 0; i < count; ++i) out += kLetters[pick(random)];
    return out;
}

// Creates a temporary file of a name no one else uses, beside name in dir: exclusively, so
// neither another save nor a planted link is ever written through.
int CreateTemp(int dir, const std::string& name, std::string& temp) {
    for (int attempt = 0;; ++attempt) {
        temp = "." + name + "." + RandomLetters(kTempRandom) + std::string(kTempSuffix);
        const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

// Writes text to a new temporary file in dir, makes it durable, and renames it over name,
// so that name always holds either its old content or text, whole.
void WriteReplacing(int dir, const std::string& name, std::string_view text) {
    int fd = -1;
    std::string temp;
    bool tempExists = false;
    try {
        Step("open");
        fd = CreateTemp(dir, name, temp);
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
        if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) throw LastError();
        tempExists = false;
        // The rename itself is only durable once the folder is.
        Step("sync folder");
        if (::fsync(dir) != 0) throw LastError();
    } catch (...) {
        if (fd >= 0) ::close(fd);
        if (tempExists) ::unlinkat(dir, temp.c_str(), 0);
        throw;
    }
}

// The largest description the store reads or writes, from the setting; a value that is not a
// whole number of bytes above 0 is reported through why and the default is used.
size_t MaxDescriptionBytes(std::string& why) {
    const std::string text = retablo::Settings::Get(kMaxBytesSetting, std::to_string(kDefaultMaxBytes));
    size_t bytes = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (ec != std::errc() || end != text.data() + text.size() || bytes == 0) {
        why = Format("\"{0}\" is not a number of bytes above 0; using {1}", text, kDefaultMaxBytes);
        return kDefaultMaxBytes;
    }
    return bytes;
}

std::string_view NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISLNK(mode)) return "a symbolic link, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "a device, not a file";
}

// Reads the whole file name in the folder open as dir, if it is a regular file of at most
// maxBytes; on failure says why. Never follows a link and never waits on a pipe.
bool ReadDescription(int dir, const char* name, size_t maxBytes, std::string& text, std::string& why) {
    // O_NONBLOCK only matters if a pipe took the file's place since it was listed: a
    // regular file's reads ignore it.
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? NotAFile(S_IFLNK) : ErrorText(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        why = ErrorText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = NotAFile(st.st_mode);
        ok = false;
    } else if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        why = kTooLarge;
        ok = false;
    }
    // A description never changes in place (saves rename a new file over it), so its size
    // is known up front, and what a file grows by after that is never read.
    size_t done = 0;
    if (ok) text.resize(static_cast<size_t>(st.st_size));
    while (ok && done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = ErrorText(errno);
            ok = false;
        }
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(done);
    return ok;
}

// A file left by a save that was cut short: ".ID.meta.XXXXXX.tmp", or ".ID.meta.tmp" as
// earlier versions named it.
bool IsLeftover(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(kTempSuffix)) return false;
    name.remove_suffix(kTempSuffix.size());
    if (name.ends_with(kExtension)) return true;
    if (name.size() < kTempRandom + 1) return false;
    name.remove_suffix(kTempRandom);
    return name.ends_with(std::string(kExtension) + ".");
}

struct ScanOptions {
    bool removeLeftovers = false;
    bool reportFolders = false;  // else a folder named like a description is passed over
};

struct ScanItem {
    std::string name;  // the file's name in the folder, or the folder itself
    std::string why;
    bool read = false;  // a description to read; else why says what is wrong
    std::shared_ptr<MapMeta> meta;
};

void ReadItem(int dir, size_t maxBytes, ScanItem& item, std::string& text) {
    std::string why;
    try {
        MapMeta meta;
        const std::string_view name = item.name;
        if (!ReadDescription(dir, item.name.c_str(), maxBytes, text, why) || !FromJson(text, meta, why)) {
            item.why = why;
        } else if (name.substr(0, name.size() - kExtension.size()) != meta.Map.ID) {
            // Listed under its ID, it would be saved over, or deleted with, another map's file.
            item.why = Format(kOtherId, Quoted(meta.Map.ID));
        } else if (std::string problem = IdProblem(meta.Map.ID); !problem.empty()) {
            item.why = problem;
        } else {
            item.meta = std::make_shared<MapMeta>(std::move(meta));
        }
    } catch (const std::exception& e) {
        // Running out of memory on one file costs only that file.
        item.why = e.what();
        item.meta.reset();
    }
}

// Below this many descriptions a thread costs more than it saves.
constexpr size_t kParallelFrom = 256;

// Reads and parses every description of the items. The threads share nothing but the open
// folder and the item list, each item taken by one thread; they log nothing.
void ReadItems(int dir, size_t maxBytes, std::vector<ScanItem>& items) {
    std::vector<ScanItem*> jobs;
    for (ScanItem& item : items)
        if (item.read) jobs.push_back(&item);
    const size_t threads =
        jobs.size() < kParallelFrom ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::atomic<size_t> next{0};
    auto work = [&] {
        std::string text;
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) ReadItem(dir, maxBytes, *jobs[i], text);
    };
    std::vector<std::thread> pool;
    try {
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those started and this one do the rest.
    }
    work();
    for (std::thread& t : pool) t.join();
}

// Files are opened by name relative to the open folder: the map list reads every file each
// time it is shown, and walking the whole path again for each one is a good part of the cost.
std::vector<std::shared_ptr<MapMeta>> Scan(const std::string& folder, const MapMetaManager::ReadFailure& failed,
                                           ScanOptions options) {
    std::vector<std::shared_ptr<MapMeta>> list;
    std::string why;
    const size_t maxBytes = MaxDescriptionBytes(why);
    if (!why.empty()) failed("RETABLO_" + std::string(kMaxBytesSetting), why);
    int error = 0;
    std::optional<Folder> opened = OpenFolder(folder, why, error);
    if (!opened) {
        failed(folder, why);
        return list;
    }
    const int dir = opened->get();
    const int listingFd = ::dup(dir);
    DIR* listing = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
    if (!listing) {
        failed(folder, ErrorText(errno));
        if (listingFd >= 0) ::close(listingFd);
        return list;
    }
    // The listing is walked here; the descriptions it names are read and parsed afterwards,
    // on several threads when there are many, and the results taken in the listing's order,
    // so the list and the failure lines come out as a one-by-one walk gives them.
    std::vector<ScanItem> items;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0) items.push_back({folder, ErrorText(errno), false, {}});
            break;
        }
        const std::string_view name = entry->d_name;
        const bool description = name.ends_with(kExtension);
        if (!description && !(options.removeLeftovers && IsLeftover(name))) continue;
        auto report = [&](std::string_view reason) { items.push_back({entry->d_name, std::string(reason), false, {}}); };
        mode_t kind = DTTOIF(entry->d_type);
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (description) report(ErrorText(errno));
                continue;
            }
            kind = st.st_mode;
        }
        if (!description) {
            if (S_ISREG(kind)) ::unlinkat(dir, entry->d_name, 0);
            continue;
        }
        if (!S_ISREG(kind)) {
            if (options.reportFolders || !S_ISDIR(kind)) report(NotAFile(kind));
            continue;
        }
        items.push_back({entry->d_name, {}, true, {}});
    }
    ReadItems(dir, maxBytes, items);
    for (ScanItem& item : items) {
        if (item.meta)
            list.push_back(std::move(item.meta));
        else
            failed(item.name == folder ? folder : folder + "/" + item.name, item.why);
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
    // Whatever is already there (a folder, a file, a link) is left as it is; opening the
    // folder reports what is wrong with it.
    if (!fs::exists(fs::symlink_status(folder, ec))) {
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
        return Scan(folder, logFailure, {.removeLeftovers = true, .reportFolders = false});
    } catch (const std::exception& e) {
        Debug::LogError(e.what());
        return {};
    }
}

std::vector<std::shared_ptr<MapMeta>> MapMetaManager::ReadFolder(const std::string& folder, const ReadFailure& failed) {
    return Scan(folder, failed, {.removeLeftovers = false, .reportFolders = true});
}

bool MapMetaManager::Save(const MapMeta& meta) {
    const std::string& id = meta.Map.ID;
    if (const std::string problem = IdProblem(id); !problem.empty()) {
        Debug::LogError(Format(kRefusedId, "save", Quoted(id), problem));
        return false;
    }
    try {
        const std::string path = GetPath(id);
        std::string text, why;
        // Checked before anything is written, so a value JSON cannot hold leaves the old file.
        if (!ToJson(meta, text, why)) throw std::runtime_error(why);
        // A description the listing would refuse is not written over a readable one.
        const size_t maxBytes = MaxDescriptionBytes(why);
        if (text.size() > maxBytes) throw std::runtime_error(std::string(kTooLarge));
        const Folder dir = OpenFolderOrThrow(root());
        if (const std::string problem = CaseProblem(dir.get(), id); !problem.empty()) {
            Debug::LogError(Format(kRefusedId, "save", Quoted(id), problem));
            return false;
        }
        WriteReplacing(dir.get(), id + std::string(kExtension), text);
        return true;
    } catch (const std::exception& e) {
        Debug::LogError(Format(kCannotSave, root() + "/" + id + std::string(kExtension), e.what()));
        return false;
    }
}

bool MapMetaManager::Delete(const MapMeta& meta) {
    const std::string& id = meta.Map.ID;
    if (const std::string problem = IdProblem(id); !problem.empty()) {
        Debug::LogError(Format(kRefusedId, "delete", Quoted(id), problem));
        return false;
    }
    try {
        GetPath(id);
        std::string why;
        int error = 0;
        const std::optional<Folder> dir = OpenFolder(root(), why, error);
        if (!dir) {
            // No folder, or a file in its place: there is no description to delete.
            if (error == ENOENT || (error == ENOTDIR && why != kLinkedFolder)) return false;
            throw std::runtime_error(why);
        }
        const std::string name = id + std::string(kExtension);
        struct stat st {};
        // A file that cannot even be looked at counts as absent, and only a file is a description.
        if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
        if (const std::string problem = CaseProblem(dir->get(), id); !problem.empty()) {
            Debug::LogError(Format(kRefusedId, "delete", Quoted(id), problem));
            return false;
        }
        if (::unlinkat(dir->get(), name.c_str(), 0) != 0) throw LastError();
        return true;
    } catch (const std::exception& e) {
        Debug::LogError(Format(kCannotDelete, root() + "/" + id + std::string(kExtension), e.what()));
        return false;
    }
}

void MapMetaManager::ResetRootForTests() { RootSlot().reset(); }

void MapMetaManager::SetSaveStepHookForTests(SaveStepHook hook) { StepHook() = std::move(hook); }

}  // namespace SpatialMap_SparseSpatialMap
