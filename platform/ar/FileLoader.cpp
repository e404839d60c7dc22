#include "platform/ar/FileLoader.h"

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace retablo {
namespace {

constexpr std::string_view kCannotLoad = "Cannot read {0} from the streaming assets: {1}";
constexpr std::string_view kLeavesFolder = "the path leaves the streaming-assets folder";
constexpr std::string_view kNotAFile = "not a file";
// A temporary file for NAME is ".NAME.XXXXXX.tmp" beside it: hidden, never taken for NAME.
constexpr std::string_view kTempEnd = ".tmp";
constexpr size_t kTempUnique = 6;

WriteStepHook& Hook() {
    static WriteStepHook hook;
    return hook;
}
void Step(std::string_view step) {
    if (Hook()) Hook()(step);
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Reads up to n bytes at offset, retrying after interruptions; -1 with errno on error.
ssize_t ReadAt(int fd, std::byte* buffer, size_t n, uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool WriteAll(int fd, const std::byte* data, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool IsTempFor(std::string_view entry, std::string_view name) {
    const size_t head = 1 + name.size() + 1;  // "." NAME "."
    return entry.size() == head + kTempUnique + kTempEnd.size() && entry[0] == '.' &&
           entry.substr(1, name.size()) == name && entry[head - 1] == '.' && entry.ends_with(kTempEnd);
}

void RemoveLeftovers(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir))
        if (IsTempFor(e->d_name, name)) ::unlinkat(::dirfd(dir), e->d_name, 0);
    ::closedir(dir);
}

// Written bytes are handed to the disk in windows of this size as the copy goes, so that the
// sync at the end has little left to wait for and the copy never fills the page cache.
constexpr uint64_t kWritebackWindow = uint64_t{8} << 20;

// Copies size bytes of src into dst in chunks, in the kernel where it can.
bool CopyBytes(int src, int dst, uint64_t size, std::string& why) {
    bool kernel = true;
    std::vector<std::byte> buffer;
    uint64_t done = 0;
    while (done < size) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kWriteChunk, size - done));
        ssize_t n = -1;
        if (kernel) {
            off_t in = static_cast<off_t>(done);
            n = ::copy_file_range(src, &in, dst, nullptr, chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // Folders on different file systems, or ones that cannot copy in the kernel.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(kWriteChunk);
            n = ReadAt(src, buffer.data(), chunk, done);
            if (n > 0 && !WriteAll(dst, buffer.data(), static_cast<size_t>(n))) n = -1;
        }
        if (n < 0) {
            why = ErrnoText(errno);
            return false;
        }
        if (n == 0) {
            why = "the file ended before its last byte";
            return false;
        }
        const uint64_t window = done / kWritebackWindow;
        done += static_cast<uint64_t>(n);
        if (done / kWritebackWindow != window)
            ::sync_file_range(dst, static_cast<off_t>(window * kWritebackWindow), static_cast<off_t>(kWritebackWindow),
                              SYNC_FILE_RANGE_WRITE);
        if (done < size) Step("mid-write");
    }
    return true;
}

// Puts temp at path unless a file is there already; true when path now holds a file.
bool RenameNoReplace(const std::string& temp, const std::string& path, std::string& why) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return ::unlink(temp.c_str()), true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without that rename: a hard link is just as atomic and never replaces.
        if (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST) return ::unlink(temp.c_str()), true;
    }
    why = ErrnoText(errno);
    return false;
}

bool SyncFolder(const std::string& folder, std::string& why) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        why = ErrnoText(errno);
        if (dir >= 0) ::close(dir);
        return false;
    }
    ::close(dir);
    return true;
}

std::shared_ptr<const AssetFile> Fail(const std::string& relative, std::string_view why) {
    Debug::LogErrorFormat(kCannotLoad, relative, why);
    return nullptr;
}

}  // namespace

AssetFile::~AssetFile() { ::close(fd_); }

bool AssetFile::ReadAll(std::vector<std::byte>& out, std::string& why) const {
    out.resize(static_cast<size_t>(size_));
    for (uint64_t done = 0; done < size_;) {
        const ssize_t n = ReadAt(fd_, out.data() + done, static_cast<size_t>(size_ - done), done);
        if (n <= 0) {
            why = n == 0 ? std::string("the file ended before its last byte") : ErrnoText(errno);
            out.clear();
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

bool FileLoader::StaysInside(std::string_view relative) {
    if (relative.starts_with('/')) return false;
    long depth = 0;
    while (!relative.empty()) {
        const size_t cut = relative.find('/');
        const std::string_view part = relative.substr(0, cut);
        relative = cut == std::string_view::npos ? std::string_view() : relative.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (--depth < 0) return false;
        } else {
            ++depth;
        }
    }
    return true;
}

Routine FileLoader::LoadStreamingAsset(std::string relative, Callback done) {
    // The read is asked for now and delivered at the next frame, as a request to the
    // platform's file service would be.
    co_await NextFrame{};
    if (!StaysInside(relative)) {
        done(Fail(relative, kLeavesFolder));
        co_return;
    }
    const std::string full = Application::streamingAssetsPath() + "/" + relative;
    const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        done(Fail(relative, ErrnoText(errno)));
        co_return;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        const std::string why = statted ? std::string(kNotAFile) : ErrnoText(errno);
        ::close(fd);
        done(Fail(relative, why));
        co_return;
    }
    done(std::shared_ptr<const AssetFile>(new AssetFile(relative, fd, static_cast<uint64_t>(st.st_size))));
}

bool WriteNewFile(const AssetFile& data, const std::string& path, std::string& why) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;

    RemoveLeftovers(folder, name);
    std::string temp = folder + "/." + name + "." + std::string(kTempUnique, 'X') + std::string(kTempEnd);
    const int fd = ::mkostemps(temp.data(), static_cast<int>(kTempEnd.size()), O_CLOEXEC);
    if (fd < 0) {
        why = ErrnoText(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0;
    if (!ok) why = ErrnoText(errno);
    if (ok) {
        Step("write");
        ok = CopyBytes(data.fd_, fd, data.size(), why);
    }
    if (ok) {
        Step("sync");
        ok = ::fsync(fd) == 0;
        if (!ok) why = ErrnoText(errno);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = ErrnoText(errno);
    }
    if (ok) {
        Step("rename");
        ok = RenameNoReplace(temp, path, why);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new name is only durable once the folder is.
    return SyncFolder(folder, why);
}

void SetWriteStepHookForTests(WriteStepHook hook) { Hook() = std::move(hook); }

}  // namespace retablo
