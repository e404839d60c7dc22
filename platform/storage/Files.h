#pragma once
// Files the app writes and reads, one way for all of them:
//
// - A durable write puts its bytes in a temporary file beside the target, of a name no one
//   else uses (".NAME.XXXXXX.tmp", created exclusively and never through a link), syncs it,
//   renames it into place and syncs the folder: the target holds its old content or the
//   whole new one at every moment, and a crash leaves at most the temporary file. The writer
//   holds an advisory lock on the temporary file while it writes; a cleaner removes only the
//   temporary files it can lock, so a write in flight in another process is never taken.
// - A bounded read opens a regular file only (never through a link, never waiting on a
//   pipe), no larger than the caller's bound, and never reads past the size it found.
// - A listing reports each entry of a folder on its own, so one that cannot be looked at
//   costs only itself.
//
// Operations work inside a folder that the caller opened (Folder), by name: a name is never
// a path, so nothing reaches outside the folder.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace retablo::storage {

// An open file descriptor, closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

std::string ErrorText(int error);
// What a file of this kind is when a regular file was wanted: "a folder, not a file",
// "a symbolic link, not a file", "a named pipe, not a file", "a socket, not a file",
// "a device, not a file".
std::string_view NotAFile(mode_t mode);

// Why an operation failed: the errno value, and for a file that is there but is no regular
// file, its kind. text() says it as NotAFile or ErrorText does.
struct Failure {
    int error = 0;
    mode_t kind = 0;  // non-zero: the entry is there, and of this kind
    bool tooLarge = false;
    std::string message;  // when not empty, what text() says
    std::string text() const;
};

// Opens a folder. With follow false, a symbolic link in the folder's own place is refused
// (ELOOP or ENOTDIR, kind S_IFLNK); links on the way to it are followed either way.
std::optional<Fd> OpenFolder(const std::string& path, bool follow, Failure& failure);
// The folder part and the name part of a path ("." for a bare name).
std::pair<std::string, std::string> SplitPath(const std::string& path);

// --- Durable writes ---

// What becomes of a file already at the target.
enum class Existing {
    Replace,  // a regular file there is replaced whole
    Keep,     // a regular file there is kept and counts as written; nothing is written
};
// Writes the content to fd; false with failure on error. A content written in several
// chunks calls FaultStep("mid-write") between them.
using Producer = std::function<bool(int fd, Failure& failure)>;

// Writes name in the folder dir durably, as the header says. Anything at name that is not a
// regular file (a folder, a link, a pipe, a device) is refused and left as it is. On failure
// nothing is left behind. kept, when given, says whether Existing::Keep found a file.
bool WriteFile(int dir, std::string_view name, std::span<const std::byte> bytes, Existing existing, Failure& failure);
bool WriteFile(int dir, std::string_view name, const Producer& produce, Existing existing, Failure& failure,
               bool* kept = nullptr);
inline bool WriteFile(int dir, std::string_view name, std::string_view bytes, Existing existing, Failure& failure) {
    return WriteFile(dir, name, std::as_bytes(std::span(bytes.data(), bytes.size())), existing, failure);
}
// Writes path as WriteFile does, in its folder (links on the way to the folder are followed,
// the file's own name never is), after reclaiming what earlier writes of the same name left.
bool WriteFileAt(const std::string& path, const Producer& produce, Existing existing, Failure& failure,
                 bool* kept = nullptr);
bool WriteFileAt(const std::string& path, std::span<const std::byte> bytes, Existing existing, Failure& failure);
// Writes n bytes to fd.
bool WriteBytes(int fd, const void* data, size_t n, Failure& failure);
// Whether writes are synced to disk; they are unless a run over folders that are thrown
// away after it says not (retablo test's runs, the tour over folders of its own). Unsynced, a write is still put in place whole or not at all for
// every reader and survives its process being killed; only a crash of the machine may lose
// it. Syncs are the one step that runs in parallel cannot share: the disk takes them in turn.
void SetSyncing(bool on);
bool Syncing();

// A file that grows by appends, each kept once Append returns: it starts empty, put in place
// as a durable write puts a file (replacing a regular file there, refusing anything else),
// then every append is written at its end and synced, so a crash keeps all that returned.
class GrowingFile {
public:
    static std::optional<GrowingFile> Create(const std::string& path, Failure& failure);
    bool Append(std::string_view bytes, Failure& failure);

private:
    explicit GrowingFile(Fd fd) : fd_(std::move(fd)) {}
    Fd fd_;
};

// A write of NAME uses the temporary name ".NAME.XXXXXX.tmp", NAME cut short where the whole
// would be longer than a file name may be. IsTemporaryName: a name of that form, or one that
// ends with legacyEnd (a fixed temporary name of an earlier version, such as ".map.tmp").
bool IsTemporaryName(std::string_view entry, std::string_view legacyEnd = {});
// A temporary name of a write of name: ".NAME.XXXXXX.tmp", or ".NAME.tmp" of earlier versions.
bool IsTemporaryNameFor(std::string_view entry, std::string_view name);
// Removes every temporary file in dir (or, with forName, every one of a write of that name)
// that no live writer holds. Returns how many went.
size_t ReclaimLeftovers(int dir, std::optional<std::string_view> forName = std::nullopt,
                        std::string_view legacyEnd = {});
// Removes entry from dir if it is a regular file that no live writer holds.
bool ReclaimLeftover(int dir, const char* entry);

// For tests only, one seam for every write: hook(step) runs before each step of a write
// ("open", "write" before each chunk, "mid-write" between chunks of a streamed content,
// "sync", "close", "rename", "sync folder"), on the writing thread; a non-zero result fails
// that step with that errno value. A crash test kills the process from it.
using FaultHook = std::function<int(std::string_view step)>;
void SetFaultHookForTests(FaultHook hook);
// Runs the hook for step; false with failure when it fails the step.
bool FaultStep(std::string_view step, Failure& failure);

// --- Bounded reads ---

struct OpenFile {
    Fd fd;
    uint64_t size = 0;
};
// Opens name in dir for reading if it is a regular file of at most maxBytes: never through a
// link (unless follow), never waiting on a pipe or a device.
std::optional<OpenFile> OpenRegular(int dir, const char* name, uint64_t maxBytes, Failure& failure,
                                    bool follow = false);
// Every byte of name in dir, as OpenRegular opens it; nothing past the size it had then.
bool ReadFile(int dir, const char* name, uint64_t maxBytes, std::string& out, Failure& failure);
// Exactly n bytes at offset; false at an error or an early end.
bool ReadAt(int fd, uint64_t offset, size_t n, void* out);

// --- Listing ---

struct Entry {
    std::string name;
    mode_t kind = 0;  // S_IFREG, S_IFDIR... ; 0 when it could not be told (error says why)
    int error = 0;
};
// Every entry of the folder dir but "." and "..", in the order the file system gives them.
// A failure of the listing itself ends it with that failure after the entries found.
std::vector<Entry> List(int dir, std::optional<Failure>& failure);

}  // namespace retablo::storage
