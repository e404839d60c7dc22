#pragma once
// Libraries loaded on first use: heavy ones (video codecs, image tracking, the page server)
// that most runs never need, so that a run pays for loading one only when it uses it.
//
// Each is a module built beside the program (installed: lib/retablo/), loaded with dlopen
// the first time something asks for its interface, and kept loaded until the program ends.
// A module gives its interface through one C entry point that takes the interface version
// the program was built against and returns null for any other:
//
//     extern "C" RETABLO_MODULE_EXPORT retablo::VideoCodecs* retablo_ffmpeg_module(int version);
//
//     Module ffmpeg("libretablo_ffmpeg.so", "retablo_ffmpeg_module", kVideoCodecsVersion);
//     VideoCodecs& codecs = ffmpeg.Interface<VideoCodecs>();  // loads it, or throws
//
// The folders looked in, in order: the setting module_dir (RETABLO_MODULE_DIR) when set,
// the program's own folder, the folder above it (test and benchmark programs live one
// below the build's top), and lib/retablo beside the program's bin folder.
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#define RETABLO_MODULE_EXPORT __attribute__((visibility("default")))

namespace retablo {

// "cannot load the module NAME: why"
struct ModuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Module {
public:
    Module(std::string fileName, std::string entry, int version)
        : fileName_(std::move(fileName)), entry_(std::move(entry)), version_(version) {}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The module's interface, loading the module on the first call (from any thread).
    // Throws ModuleError, naming the module and why, when it cannot be found or loaded or
    // does not give the interface; a later call tries again.
    template <class Api>
    Api& Interface() {
        return *static_cast<Api*>(Load());
    }
    bool loaded() const;
    const std::string& fileName() const { return fileName_; }

    // Where modules are looked for, in order.
    static std::vector<std::string> Folders();

private:
    void* Load();
    std::string fileName_, entry_;
    int version_;
    mutable std::mutex mutex_;
    void* interface_ = nullptr;
};

// Loads modules on a worker thread while the caller goes on, for work known to need them:
// the dynamic linking and static initialisers of a heavy one take milliseconds that its
// first use then does not wait for (or waits for less: a use meanwhile waits for the load
// in progress). Each load is a call that loads one module, as its first use would; one that
// cannot load is left for that first use to try again and report. Nothing but the loads
// runs on the worker. The destructor waits for it.
class ModulePrefetch {
public:
    explicit ModulePrefetch(std::vector<std::function<void()>> loads);
    ~ModulePrefetch();
    ModulePrefetch(const ModulePrefetch&) = delete;
    ModulePrefetch& operator=(const ModulePrefetch&) = delete;

private:
    std::thread worker_;
};

}  // namespace retablo
