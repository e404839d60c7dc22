#include "platform/ar/FileLoader.h"

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/storage/Files.h"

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
std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Reads up to n bytes at offset, retrying after interruptions; -1 with errno on error.
ssize_t ReadAt(int fd, std::byte* buffer, size_t n, uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Written bytes are handed to the disk in windows of this size as the copy goes, so that the
// sync at the end has little left to wait for and the copy never fills the page cache.
constexpr uint64_t kWritebackWindow = uint64_t{8} << 20;

// Copies size bytes of src into dst in chunks, in the kernel where it can.
bool CopyBytes(int src, int dst, uint64_t size, storage::Failure& failure) {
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
            if (n > 0 && !storage::WriteBytes(dst, buffer.data(), static_cast<size_t>(n), failure)) return false;
        }
        if (n < 0) {
            failure = storage::Failure{errno, 0, false, {}};
            return false;
        }
        if (n == 0) {
            failure.message = "the file ended before its last byte";
            return false;
        }
        const uint64_t window = done / kWritebackWindow;
        done += static_cast<uint64_t>(n);
        if (done / kWritebackWindow != window)
            ::sync_file_range(dst, static_cast<off_t>(window * kWritebackWindow), static_cast<off_t>(kWritebackWindow),
                              SYNC_FILE_RANGE_WRITE);
        if (done < size && !storage::FaultStep("mid-write", failure)) return false;
    }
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
    // Only a regular file is an asset; opening never waits on a pipe or a device.
    storage::Failure failure;
    std::optional<storage::OpenFile> file =
        storage::OpenRegular(AT_FDCWD, full.c_str(), UINT64_MAX, failure, /*follow=*/true);
    if (!file) {
        done(Fail(relative, failure.kind ? std::string(kNotAFile) : ErrnoText(failure.error)));
        co_return;
    }
    const uint64_t size = file->size;
    const int fd = file->fd.release();
    done(std::shared_ptr<const AssetFile>(new AssetFile(relative, fd, size)));
}

bool WriteNewFile(const AssetFile& data, const std::string& path, std::string& why) {
    storage::Failure failure;
    const auto copy = [&](int fd, storage::Failure& f) { return CopyBytes(data.fd_, fd, data.size(), f); };
    if (storage::WriteFileAt(path, copy, storage::Existing::Keep, failure)) return true;
    why = failure.text();
    return false;
}

}  // namespace retablo
