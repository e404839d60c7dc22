/*
 * Writes files so that a name shows either its old content or the finished new one, and opens,
 * reads and lists what is in folders. A write makes a locked temporary file in the target's
 * folder, has a producer fill it, syncs it, renames it into place and then syncs the folder; these
 * steps must keep that order. The lock tells a live writer from one that died, so leftovers can be
 * deleted while others are writing. Errors come back in a Failure beside a false or empty result.
 */
#include "platform/storage/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <system_error>

namespace retablo::storage {
namespace {

constexpr std::string_view kTempEnd = ".tmp";
constexpr size_t kTempUnique = 6;
// "." NAME "." XXXXXX ".tmp" fits in a file name however long NAME is.
constexpr size_t kTempOverhead = 1 + 1 + kTempUnique + 4;
constexpr size_t kMaxName = NAME_MAX;

struct Hook {
    std::mutex mutex;
    std::shared_ptr<const FaultHook> hook;
};
Hook& TheHook() {
    static Hook h;
    return h;
}

// With a NAME_MAX of 255 and an overhead of 1 + 1 + 6 + 4 = 12, a stem is at most 243 bytes.
// IsTemporaryNameFor cuts names the same way, so long ones still match their leftovers.
std::string_view TempStem(std::string_view name) { return name.substr(0, std::min(name.size(), kMaxName - kTempOverhead)); }

// For "a.png" this gives a name such as ".a.png.Ab3xY9.tmp". IsTemporaryName and
// IsTemporaryNameFor take this shape apart, so the three must change together.
std::string TempName(std::string_view name) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[kTempUnique];
    // Drawn from the kernel, so processes forked from one another draw other names.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        for (size_t i = 0; i < kTempUnique; ++i) random[i] = static_cast<unsigned char>(::rand());
    std::string temp = ".";
    temp += TempStem(name);
    temp += '.';
    for (unsigned char r : random) temp += kLetters[r % kLetters.size()];
    temp += kTempEnd;
    return temp;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Returns false so that a caller can record an error and return in one expression.
bool Fail(Failure& failure, int error, mode_t kind = 0) {
    failure = Failure{error, kind, false, {}};
    return false;
}

// Whether fd is still the file that dir calls name: a cleaner may have taken it between its
// creation and its lock.
bool StillNamed(int dir, const char* name, int fd) {
    struct stat own {}, named {};
    return ::fstat(fd, &own) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(own, named);
}

// Creates the temporary file for name, locked: exclusively, so neither another write nor a
// planted link is ever written through.
std::optional<Fd> CreateTemp(int dir, std::string_view name, std::string& temp, Failure& failure) {
    // A name already in use or a file lost to a cleaner costs one attempt; after 100 the write
    // fails with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(name);
        Fd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd) {
            if (errno == EEXIST) continue;
            Fail(failure, errno);
            return std::nullopt;
        }
        int locked;
        while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            Fail(failure, errno);
            ::unlinkat(dir, temp.c_str(), 0);
            return std::nullopt;
        }
        if (StillNamed(dir, temp.c_str(), fd.get())) return fd;
    }
    Fail(failure, EEXIST);
    return std::nullopt;
}

// What is at name in dir: true with kind 0 when nothing is, false on an error looking.
bool Look(int dir, const std::string& name, mode_t& kind, Failure& failure) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        kind = st.st_mode & S_IFMT;
        return true;
    }
    kind = 0;
    return errno == ENOENT || Fail(failure, errno);
}

// With Replace the rename takes over the file at name. Otherwise the first writer wins: a later
// one that finds a regular file there removes its own, sets kept and still succeeds. On false the
// temporary file is left for the caller to remove.
bool Rename(int dir, const std::string& temp, const std::string& name, Existing existing, bool& kept, Failure& failure) {
    if (existing == Existing::Replace) {
        if (::renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return true;
        return Fail(failure, errno);
    }
    int done = ::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that rename: a hard link is just as atomic and never replaces.
        done = ::linkat(dir, temp.c_str(), dir, name.c_str(), 0);
        if (done == 0) ::unlinkat(dir, temp.c_str(), 0);
    }
    if (done == 0) return true;
    if (errno != EEXIST) return Fail(failure, errno);
    // Another writer was first. Only a regular file counts as the finished file.
    mode_t kind = 0;
    if (!Look(dir, name, kind, failure)) return false;
    if (kind != S_IFREG) return Fail(failure, EEXIST, kind ? kind : S_IFLNK);
    ::unlinkat(dir, temp.c_str(), 0);
    kept = true;
    return true;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

std::string_view NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISLNK(mode)) return "a symbolic link, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "a device, not a file";
}

// The first that applies wins: a ready message, the size limit, the kind of thing found, and last
// the text for errno.
std::string Failure::text() const {
    if (!message.empty()) return message;
    if (tooLarge) return "too large";
    if (kind && !S_ISREG(kind)) return std::string(NotAFile(kind));
    return ErrorText(error);
}

std::optional<Fd> OpenFolder(const std::string& path, bool follow, Failure& failure) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (fd) return fd;
    const int error = errno;
    struct stat st {};
    // With O_NOFOLLOW a link fails as ENOTDIR or ELOOP, which does not say that a link was the
    // cause, so lstat looks.
    const bool link = !follow && (error == ENOTDIR || error == ELOOP) && ::lstat(path.c_str(), &st) == 0 &&
                      S_ISLNK(st.st_mode);
    Fail(failure, error, link ? S_IFLNK : 0);
    return std::nullopt;
}

// "a/b.png" gives "a" and "b.png", "b.png" gives "." and "b.png", and "/b.png" gives "/" and
// "b.png". A path ending in a slash gives an empty name, which WriteFile refuses.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

void SetFaultHookForTests(FaultHook hook) {
    Hook& h = TheHook();
    std::lock_guard lock(h.mutex);
    h.hook = hook ? std::make_shared<const FaultHook>(std::move(hook)) : nullptr;
}

bool FaultStep(std::string_view step, Failure& failure) {
    std::shared_ptr<const FaultHook> hook;
    {
        Hook& h = TheHook();
        std::lock_guard lock(h.mutex);
        // Copied out and called without the lock, so a hook may itself set another, and one
        // replaced meanwhile lives until its call ends.
        hook = h.hook;
    }
    if (!hook) return true;
    const int error = (*hook)(step);
    return error == 0 || Fail(failure, error);
}

namespace {
std::atomic<bool> gSyncing{true};
}  // namespace

void SetSyncing(bool on) { gSyncing.store(on, std::memory_order_relaxed); }
bool Syncing() { return gSyncing.load(std::memory_order_relaxed); }

bool WriteBytes(int fd, const void* data, size_t n, Failure& failure) {
    auto at = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = ::write(fd, at, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return Fail(failure, errno);
        }
        // write may take just a part: if it takes 4 of 10 bytes, the next call starts at byte 4
        // with 6 left.
        at += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool WriteFile(int dir, std::string_view name, std::span<const std::byte> bytes, Existing existing, Failure& failure) {
    return WriteFile(
        dir, name, [bytes](int fd, Failure& f) { return WriteBytes(fd, bytes.data(), bytes.size(), f); }, existing,
        failure);
}

// Before the rename a failure leaves name as this write found it. After it, false means that the
// new file is in place but the folder was not synced. produce is lent the descriptor and must not
// close it.
bool WriteFile(int dir, std::string_view nameView, const Producer& produce, Existing existing, Failure& failure,
               bool* keptOut) {
    const std::string name(nameView);
    bool kept = false;
    if (keptOut) *keptOut = false;
    // The name must stay within dir, so separators and dot names are refused; a zero byte would
    // cut it short at c_str.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return Fail(failure, EINVAL);
    if (!FaultStep("open", failure)) return false;
    mode_t kind = 0;
    if (!Look(dir, name, kind, failure)) return false;
    if (kind && kind != S_IFREG) return Fail(failure, EEXIST, kind);
    if (kind && existing == Existing::Keep) {
        if (keptOut) *keptOut = true;
        return true;
    }
    std::string temp;
    std::optional<Fd> fd = CreateTemp(dir, name, temp, failure);
    if (!fd) return false;
    // The lock is held from the temporary file's creation until it is in place, and the
    // file is removed on failure while still held.
    auto abandon = [&] {
        ::unlinkat(dir, temp.c_str(), 0);
        return false;
    };
    if (!FaultStep("write", failure) || !produce(fd->get(), failure)) return abandon();
    // Read once, so a switch during the write cannot sync the file and then skip the folder.
    const bool durable = Syncing();
    if (durable && !FaultStep("sync", failure)) return abandon();
    // The data has to reach the disk before the rename, or after a power cut the name could lead
    // to an empty or partial file. errno is recorded before abandon unlinks, which could change
    // it.
    if (durable && ::fsync(fd->get()) != 0) return Fail(failure, errno), abandon();
    if (!FaultStep("rename", failure) || !Rename(dir, temp, name, existing, kept, failure)) return abandon();
    // Closing drops the lock, unless produce kept a duplicate of the descriptor, which shares it.
    fd.reset();
    if (keptOut) *keptOut = kept;
    // The rename itself is only durable once the folder is.
    if (!durable) return true;
    if (!FaultStep("sync folder", failure)) return false;
    if (::fsync(dir) != 0) return Fail(failure, errno);
    return true;
}

// The folder may be reached through links, though the file itself may not be one. Leftovers for
// this name are cleared first, and failing to clear them does not stop the write.
bool WriteFileAt(const std::string& path, const Producer& produce, Existing existing, Failure& failure, bool* kept) {
    const auto [folder, name] = SplitPath(path);
    std::optional<Fd> dir = OpenFolder(folder, true, failure);
    if (!dir) return false;
    ReclaimLeftovers(dir->get(), name);
    return WriteFile(dir->get(), name, produce, existing, failure, kept);
}

bool WriteFileAt(const std::string& path, std::span<const std::byte> bytes, Existing existing, Failure& failure) {
    return WriteFileAt(
        path, [bytes](int fd, Failure& f) { return WriteBytes(fd, bytes.data(), bytes.size(), f); }, existing,
        failure);
}

std::optional<GrowingFile> GrowingFile::Create(const std::string& path, Failure& failure) {
    // The empty file's own descriptor is kept past its rename: appends go to the file put in
    // place, whatever is later put at its name.
    Fd kept;
    const bool written = WriteFileAt(
        path,
        [&kept](int fd, Failure& f) {
            // A duplicate shares the file's position and its lock: appends start at 0, as nothing
            // is written here, and the lock lasts until this descriptor is closed too.
            kept = Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
            return kept || Fail(f, errno);
        },
        Existing::Replace, failure);
    if (!written) return std::nullopt;
    return GrowingFile(std::move(kept));
}

// On false, part of bytes may already be in the file. fdatasync also flushes the new length, which
// is needed to read the appended bytes back after a crash.
bool GrowingFile::Append(std::string_view bytes, Failure& failure) {
    if (!WriteBytes(fd_.get(), bytes.data(), bytes.size(), failure)) return false;
    return !Syncing() || ::fdatasync(fd_.get()) == 0 || Fail(failure, errno);
}

// In ".a.png.Ab3xY9.tmp" the middle is "a.png.Ab3xY9", 12 characters: the one at 12 - 6 - 1 = 5
// must be a dot, and the six after it letters or digits. The least is 8: one character of name,
// the dot and the six.
bool IsTemporaryName(std::string_view entry, std::string_view legacyEnd) {
    if (!entry.starts_with('.') || !entry.ends_with(kTempEnd)) return false;
    if (!legacyEnd.empty() && entry.size() > 1 + legacyEnd.size() && entry.ends_with(legacyEnd)) return true;
    const std::string_view middle = entry.substr(1, entry.size() - 1 - kTempEnd.size());
    if (middle.size() < kTempUnique + 2 || middle[middle.size() - kTempUnique - 1] != '.') return false;
    for (char c : middle.substr(middle.size() - kTempUnique))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool IsTemporaryNameFor(std::string_view entry, std::string_view name) {
    if (!entry.starts_with('.') || !entry.ends_with(kTempEnd)) return false;
    std::string_view middle = entry.substr(1, entry.size() - 1 - kTempEnd.size());
    // ".NAME.tmp": a fixed name that earlier versions used.
    if (middle == name) return true;
    const std::string_view stem = TempStem(name);
    // For "a.png" the middle must be 5 + 1 + 6 = 12 long with a dot at 5. The exact length keeps a
    // leftover of "a.png.old" from matching.
    return middle.size() == stem.size() + 1 + kTempUnique && middle.starts_with(stem) && middle[stem.size()] == '.';
}

// A new file that its writer has not locked yet can be taken here; that writer then finds its name
// gone through StillNamed and starts again with another.
bool ReclaimLeftover(int dir, const char* entry) {
    Fd fd(::openat(dir, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A live writer holds its lock until its file is renamed into place or removed.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // Between the open and the lock a writer may have renamed its file into place, so the name is
    // checked again with the lock held.
    return StillNamed(dir, entry, fd.get()) && ::unlinkat(dir, entry, 0) == 0;
}

// The listing is complete before the first file is deleted. An error in listing is dropped, and
// the entries read until then are still gone through.
size_t ReclaimLeftovers(int dir, std::optional<std::string_view> forName, std::string_view legacyEnd) {
    std::optional<Failure> failure;
    size_t removed = 0;
    for (const Entry& e : List(dir, failure)) {
        const bool temporary = forName ? IsTemporaryNameFor(e.name, *forName) : IsTemporaryName(e.name, legacyEnd);
        if (temporary && e.kind == S_IFREG && ReclaimLeftover(dir, e.name.c_str())) ++removed;
    }
    return removed;
}

// Kind and size come from the open descriptor, not from the name, so they belong to the file that
// will be read. A file of exactly maxBytes is accepted.
std::optional<OpenFile> OpenRegular(int dir, const char* name, uint64_t maxBytes, Failure& failure, bool follow) {
    // O_NONBLOCK: opening a pipe never waits for a writer; a regular file's reads ignore it.
    Fd fd(::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    struct stat st {};
    if (!fd) {
        const int error = errno;
        // A link refused, or a socket or device that cannot be opened: say what is there.
        if ((error == ELOOP || error == ENXIO || error == EOPNOTSUPP) &&
            ::fstatat(dir, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            Fail(failure, error, st.st_mode & S_IFMT);
        else
            Fail(failure, error);
        return std::nullopt;
    }
    if (::fstat(fd.get(), &st) != 0) {
        Fail(failure, errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        Fail(failure, EINVAL, st.st_mode & S_IFMT);
        return std::nullopt;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        failure = Failure{EFBIG, 0, true, {}};
        return std::nullopt;
    }
    return OpenFile{std::move(fd), static_cast<uint64_t>(st.st_size)};
}

bool ReadFile(int dir, const char* name, uint64_t maxBytes, std::string& out, Failure& failure) {
    std::optional<OpenFile> file = OpenRegular(dir, name, maxBytes, failure);
    if (!file) return false;
    // Files here never change in place (writes rename a new file over them), so the size is
    // known up front, and what a file grows by after that is never read.
    out.resize(static_cast<size_t>(file->size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(file->fd.get(), out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.clear();
            return Fail(failure, errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return true;
}

// The end of the file before n bytes counts as failure, and out may then be partly filled. pread
// leaves the descriptor's position alone, so several readers can share one.
bool ReadAt(int fd, uint64_t offset, size_t n, void* out) {
    auto at = static_cast<char*>(out);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, at + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// On an error the entries read so far are returned, so callers tell an empty folder from an unread
// one by failure.
std::vector<Entry> List(int dir, std::optional<Failure>& failure) {
    std::vector<Entry> out;
    failure.reset();
    // A descriptor of its own, so the listing starts at the first entry whatever dir read.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
        failure = Failure{errno, 0, false, {}};
        // fdopendir owns the descriptor once it succeeds, and closedir then closes it; here it
        // failed, so the descriptor is closed by hand.
        if (fd >= 0) ::close(fd);
        return out;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; errno, cleared before each call,
        // tells them apart.
        errno = 0;
        const dirent* e = ::readdir(listing);
        if (!e) {
            if (errno != 0) failure = Failure{errno, 0, false, {}};
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        Entry entry{std::string(name), static_cast<mode_t>(DTTOIF(e->d_type)), 0};
        // Some file systems leave the type out of the listing, so the entry is looked up. If that
        // fails it stays in the list, with kind 0 and its error.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                entry.kind = st.st_mode & S_IFMT;
            else
                entry.kind = 0, entry.error = errno;
        }
        out.push_back(std::move(entry));
    }
    ::closedir(listing);
    return out;
}

}  // namespace retablo::storage
