/*
 * Finds a shared library in a list of folders, loads it and keeps the interface its entry function
 * returns for the wanted version. Load holds the module's mutex throughout and stores the
 * interface only after every step has succeeded, so later calls return it at once and a failed one
 * can be repeated. ModulePrefetch runs given loads on a worker thread ahead of their first use.
 */
#include "platform/engine/Module.h"

#include "platform/engine/Settings.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace retablo {

namespace {
constexpr std::string_view kCannotLoad = "cannot load the module {0}: {1}";

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    // Linux's link to the running program. If it cannot be read, the empty path makes Folders
    // leave out the entries built from it.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}
}  // namespace

std::vector<std::string> Module::Folders() {
    std::vector<std::string> folders;
    // The configured folder comes first, so its copy of a module wins. For a program in
    // /opt/app/bin the others are /opt/app/bin, /opt/app and /opt/app/lib/retablo.
    if (std::string dir = Settings::Get("module_dir", ""); !dir.empty()) folders.push_back(dir);
    if (const auto program = ProgramFolder(); !program.empty()) {
        folders.push_back(program.string());
        folders.push_back(program.parent_path().string());
        folders.push_back((program.parent_path() / "lib" / "retablo").string());
    }
    return folders;
}

bool Module::loaded() const {
    std::lock_guard lock(mutex_);
    return interface_ != nullptr;
}

void* Module::Load() {
    std::lock_guard lock(mutex_);
    if (interface_) return interface_;
    std::string tried;
    void* handle = nullptr;
    for (const std::string& folder : Folders()) {
        const std::string path = (std::filesystem::path(folder) / fileName_).string();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // Local: two modules never see each other's symbols, nor the program theirs.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
        const char* why = ::dlerror();
        // A file that exists but does not load ends the search, so the loader's own reason is
        // reported instead of "not found".
        throw ModuleError(fmt::format(kCannotLoad, fileName_, why ? why : "dlopen failed"));
    }
    if (!handle) {
        for (const std::string& folder : Folders()) tried += (tried.empty() ? "" : ", ") + folder;
        throw ModuleError(fmt::format(kCannotLoad, fileName_, "not found in " + (tried.empty() ? "any folder" : tried)));
    }
    using Entry = void* (*)(int);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, entry_.c_str()));
    if (!entry) {
        ::dlclose(handle);
        throw ModuleError(fmt::format(kCannotLoad, fileName_, "it has no entry point " + entry_));
    }
    void* api = entry(version_);
    if (!api) {
        ::dlclose(handle);
        throw ModuleError(fmt::format(kCannotLoad, fileName_, fmt::format("it does not give version {0} of its interface", version_)));
    }
    // The handle is not kept or closed, so the library stays loaded behind this pointer.
    interface_ = api;
    return api;
}

ModulePrefetch::ModulePrefetch(std::vector<std::function<void()>> loads) {
    try {
        worker_ = std::thread([loads = std::move(loads)] {
            for (const auto& load : loads) {
                // An exception leaving a thread's function would end the program; caught here, it
                // also lets the remaining loads run.
                try {
                    load();
                } catch (...) {  // the module's first use tries again and says why
                }
            }
        });
    } catch (const std::system_error&) {  // no thread to be had: each loads at its first use
    }
}

ModulePrefetch::~ModulePrefetch() {
    // Waits for the loads to finish, as destroying a thread that is still joinable ends the
    // program.
    if (worker_.joinable()) worker_.join();
}

}  // namespace retablo
