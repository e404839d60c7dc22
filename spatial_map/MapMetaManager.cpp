#include "spatial_map/MapMetaManager.h"

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Settings.h"
#include "platform/storage/Files.h"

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
// Earlier versions saved through the fixed temporary name ".ID.meta.tmp".
constexpr std::string_view kLegacyTemp = ".meta.tmp";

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

retablo::Event<const MapMeta&>& SavedEvent() {
    static retablo::Event<const MapMeta&> saved;
    return saved;
}

// The folder is fixed at first use within a run; after a reset the next run fixes its own.
const bool kMapMetaManagerResets = retablo::RegisterReset(retablo::Service::MapStore, [] {
    RootSlot().reset();
    SavedEvent().Clear();
});

std::string Quoted(std::string_view id) {
    std::string out = "\"";
    for (char c : id) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out + "\"";
}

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

using retablo::storage::Failure;
using retablo::storage::Fd;
namespace storage = retablo::storage;

// Opens the store folder, never through a symbolic link in its place: what the store reads
// and writes stays inside the data folder. On failure says why.
std::optional<Fd> OpenFolder(const std::string& folder, std::string& why, Failure& failure) {
    std::optional<Fd> fd = storage::OpenFolder(folder, false, failure);
    if (!fd) why = failure.kind == S_IFLNK ? std::string(kLinkedFolder) : storage::ErrorText(failure.error);
    return fd;
}

Fd OpenFolderOrThrow(const std::string& folder) {
    std::string why;
    Failure failure;
    std::optional<Fd> dir = OpenFolder(folder, why, failure);
    if (!dir) throw std::runtime_error(why);
    return std::move(*dir);
}

// Why an operation on map id must not go ahead in the folder: another map's file differs
// from its file name only in case. On a file system that ignores case, that one is the file
// an operation on id's file would reach.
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
    std::optional<Failure> failure;
    const std::vector<storage::Entry> entries = storage::List(dir, failure);
    if (failure) throw std::runtime_error(failure->text());
    std::string variant;
    for (const storage::Entry& entry : entries) {
        if (entry.name == name) return {};
        if (variant.empty() && SameIgnoringCase(entry.name, name)) variant = entry.name;
    }
    if (variant.empty()) return {};
    return Format("the store holds {0}, whose name differs from it only in case", Quoted(variant));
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
        // Read straight into the record the list will hold; its prop list comes from the read.
        auto meta = std::make_shared<MapMeta>(MapSource{}, nullptr);
        const std::string_view name = item.name;
        Failure failure;
        if (!storage::ReadFile(dir, item.name.c_str(), maxBytes, text, failure)) {
            item.why = failure.text();
        } else if (!FromJson(text, *meta, why)) {
            item.why = why;
        } else if (name.substr(0, name.size() - kExtension.size()) != meta->Map.ID) {
            // Listed under its ID, it would be saved over, or deleted with, another map's file.
            item.why = Format(kOtherId, Quoted(meta->Map.ID));
        } else if (std::string problem = IdProblem(meta->Map.ID); !problem.empty()) {
            item.why = problem;
        } else {
            item.meta = std::move(meta);
        }
    } catch (const std::exception& e) {
        // Running out of memory on one file costs only that file.
        item.why = e.what();
        item.meta.reset();
    }
}

// Below this many descriptions a thread costs more than it saves.
constexpr size_t kParallelFrom = 256;
// Items are taken this many at a time: neighbours written by two threads at once would
// share cache lines, each write making the other thread's copy stale.
constexpr size_t kBatch = 16;

// Reads and parses every description of the items. The threads share nothing but the open
// folder and the item list, each item taken by one thread; they log nothing.
void ReadItems(int dir, size_t maxBytes, std::vector<ScanItem>& items) {
    std::vector<ScanItem*> jobs;
    jobs.reserve(items.size());
    for (ScanItem& item : items)
        if (item.read) jobs.push_back(&item);
    const size_t threads =
        jobs.size() < kParallelFrom ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::atomic<size_t> next{0};
    auto work = [&] {
        std::string text;
        for (size_t from; (from = next.fetch_add(kBatch, std::memory_order_relaxed)) < jobs.size();)
            for (size_t i = from; i < std::min(from + kBatch, jobs.size()); ++i) ReadItem(dir, maxBytes, *jobs[i], text);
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
    Failure failure;
    std::optional<Fd> opened = OpenFolder(folder, why, failure);
    if (!opened) {
        failed(folder, why);
        return list;
    }
    const int dir = opened->get();
    // The listing is walked here; the descriptions it names are read and parsed afterwards,
    // on several threads when there are many, and the results taken in the listing's order,
    // so the list and the failure lines come out as a one-by-one walk gives them.
    std::optional<Failure> listingFailure;
    std::vector<storage::Entry> entries = storage::List(dir, listingFailure);
    // Sized once: the listing is walked on this thread alone, before any file is read.
    std::vector<ScanItem> items;
    items.reserve(entries.size() + 1);
    for (storage::Entry& entry : entries) {
        const bool description = entry.name.ends_with(kExtension);
        if (!description) {
            // A write cut short, unless a live writer (in this process or another) holds it.
            if (options.removeLeftovers && entry.kind == S_IFREG && storage::IsTemporaryName(entry.name, kLegacyTemp))
                storage::ReclaimLeftover(dir, entry.name.c_str());
            continue;
        }
        if (entry.error) {
            items.push_back({std::move(entry.name), storage::ErrorText(entry.error), false, {}});
        } else if (entry.kind != S_IFREG) {
            if (options.reportFolders || entry.kind != S_IFDIR)
                items.push_back({std::move(entry.name), std::string(storage::NotAFile(entry.kind)), false, {}});
        } else {
            items.push_back({std::move(entry.name), {}, true, {}});
        }
    }
    if (listingFailure) items.push_back({folder, listingFailure->text(), false, {}});
    ReadItems(dir, maxBytes, items);
    list.reserve(items.size());
    for (ScanItem& item : items) {
        if (item.meta)
            list.push_back(std::move(item.meta));
        else
            failed(item.name == folder ? folder : folder + "/" + item.name, item.why);
    }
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
        // A temporary file is a save cut short unless its writer, here or in another run
        // over the same folder, still holds it.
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
        const Fd dir = OpenFolderOrThrow(root());
        if (const std::string problem = CaseProblem(dir.get(), id); !problem.empty()) {
            Debug::LogError(Format(kRefusedId, "save", Quoted(id), problem));
            return false;
        }
        Failure failure;
        if (!storage::WriteFile(dir.get(), id + std::string(kExtension), text, storage::Existing::Replace, failure))
            throw std::runtime_error(failure.text());
    } catch (const std::exception& e) {
        Debug::LogError(Format(kCannotSave, root() + "/" + id + std::string(kExtension), e.what()));
        return false;
    }
    SavedEvent().Invoke(meta);
    return true;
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
        Failure failure;
        const std::optional<Fd> dir = OpenFolder(root(), why, failure);
        if (!dir) {
            // No folder, or a file in its place: no description is there, which is what a
            // delete is for.
            if (failure.error == ENOENT || (failure.error == ENOTDIR && failure.kind != S_IFLNK)) return true;
            throw std::runtime_error(why);
        }
        const std::string name = id + std::string(kExtension);
        struct stat st {};
        if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return true;
            throw std::runtime_error(storage::ErrorText(errno));
        }
        // Only a file is a description: anything else in its place stays, and says so.
        if (!S_ISREG(st.st_mode)) throw std::runtime_error(std::string(storage::NotAFile(st.st_mode)));
        if (const std::string problem = CaseProblem(dir->get(), id); !problem.empty()) {
            Debug::LogError(Format(kRefusedId, "delete", Quoted(id), problem));
            return false;
        }
        if (::unlinkat(dir->get(), name.c_str(), 0) != 0 && errno != ENOENT)
            throw std::runtime_error(storage::ErrorText(errno));
        return true;
    } catch (const std::exception& e) {
        Debug::LogError(Format(kCannotDelete, root() + "/" + id + std::string(kExtension), e.what()));
        return false;
    }
}

retablo::Event<const MapMeta&>& MapMetaManager::Saved() { return SavedEvent(); }

void MapMetaManager::ResetRootForTests() { RootSlot().reset(); }

void MapMetaManager::SetSaveStepHookForTests(SaveStepHook hook) { retablo::storage::SetFaultHookForTests(std::move(hook)); }

}  // namespace SpatialMap_SparseSpatialMap
