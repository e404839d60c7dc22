#pragma once
// The AR SDK's file loader for the streaming-assets folder (the app's read-only files,
// Application::streamingAssetsPath()), and the write of a loaded file to a new file.
//
// The loader reads over one or more frames, as a timed routine that its caller owns (so it
// ends with its caller), and calls back once: with the file, or with nothing when the file
// cannot be read (no such file, not a regular file, a path that leaves the folder), after
// an error line that says why.
//
// The file it delivers stands for the file's bytes. They are read on demand, from any
// thread, so that a large file is never held in memory whole unless a caller asks for it;
// they are the bytes of the file as it was when the loader opened it.
#include "platform/engine/Routine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

class AssetFile {
public:
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;
    ~AssetFile();

    // The path it was loaded by, relative to the streaming-assets folder.
    const std::string& path() const { return path_; }
    uint64_t size() const { return size_; }
    // Any thread. Every byte, in memory; false, and why, on a read error.
    bool ReadAll(std::vector<std::byte>& out, std::string& why) const;

private:
    friend class FileLoader;
    friend bool WriteNewFile(const AssetFile&, const std::string&, std::string&);
    AssetFile(std::string path, int fd, uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
    std::string path_;
    int fd_;
    uint64_t size_;
};

class FileLoader {
public:
    using Callback = std::function<void(std::shared_ptr<const AssetFile>)>;
    // The routine that loads `relative` (folders separated by "/") from the streaming-assets
    // folder; start it on the behaviour that waits for the file.
    static Routine LoadStreamingAsset(std::string relative, Callback done);
    // Whether a relative path stays inside the folder it is taken from: not absolute, and no
    // ".." that climbs above the folder ("a/../b" stays inside, "a/../../b" does not).
    static bool StaysInside(std::string_view relative);
};

// Any thread. Writes every byte of data as a new file at path, whose folder must exist, as a
// durable write (platform/storage): path holds the whole file or nothing at every moment. A
// regular file already at path is never replaced (true, nothing written); anything else
// there (a folder, a link, a pipe) is an error. Temporary files that an interrupted write
// left for the same path are reclaimed first, unless a live writer holds them. On failure
// nothing is left behind and `why` says what went wrong. Its steps go through the storage
// module's fault hook, with "mid-write" between chunks.
bool WriteNewFile(const AssetFile& data, const std::string& path, std::string& why);
// The size of the chunks in which WriteNewFile copies.
inline constexpr size_t kWriteChunk = size_t{1} << 20;

}  // namespace retablo
