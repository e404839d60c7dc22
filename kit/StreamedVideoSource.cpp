/*
 * Chooses the address a video player gets and, when an Android copy is needed first, makes that
 * copy. SetUpVideoSource either sets the address at once or starts a load whose callback starts
 * WriteFile. That routine hands the bytes to WriteCopy on the worker thread and waits, frame by
 * frame, on the shared finished flag. Only then does it touch the agent, so player, ready and
 * statusChanged stay off the worker.
 */
#include "kit/StreamedVideoSource.h"

#include "platform/ar/PathToUrl.h"
#include "platform/ar/WorkerThread.h"
#include "platform/engine/AndroidJavaClass.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace Kit {

using namespace retablo;

namespace {

constexpr std::string_view kVersionClass = "android.os.Build$VERSION";
constexpr std::string_view kSdkField = "SDK_INT";
constexpr std::string_view kWebScheme = "https://";

// One copy, shared by the main thread and the worker. The main thread hands over path and
// data and reads neither again until finished is true.
struct Copy {
    std::string path;
    std::shared_ptr<const AssetFile> data;
    std::atomic<bool> finished{false};
};

// Only a regular file counts as the copy: a folder or a link in its place is not one.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs on the worker thread.
std::function<void()> WriteCopy(const std::shared_ptr<Copy>& copy) {
    const std::string path = copy->path;
    std::string why;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) why = error.message();
    }
    // A non-empty why is the mark of failure, so a write that fails without a reason is given one.
    if (why.empty() && !WriteNewFile(*copy->data, path, why) && why.empty()) why = "unknown error";
    if (!why.empty())
        return [asset = copy->data->path(), path, why] { Debug::LogErrorFormat(kCopyFailed, asset, path, why); };
    copy->data.reset();
    // Release pairs with the acquire load in WriteFile: once that sees true, the worker's earlier
    // writes are visible too. A failed copy returns above, leaving the flag false and the agent
    // not ready.
    copy->finished.store(true, std::memory_order_release);
    return nullptr;
}

}  // namespace

VideoSetUp SetUpVideoSource(const VideoAgentState& s) {
    s.player = Ref<VideoPlayer>(s.agent.GetComponent<VideoPlayer>());
    if (s.player) s.player->source = VideoSource::Url;
    const std::string& video = s.videoInStreamingAssets;
    // The name is joined to the folders the app reads and writes, so it must not lead out.
    if (!FileLoader::StaysInside(video)) {
        Debug::LogErrorFormat(kRefusedVideoPath, video);
        return VideoSetUp::Failed;
    }
    std::string path = Application::streamingAssetsPath() + "/" + video;
    const bool android = Application::platform() == RuntimePlatform::Android;
    std::string copyPath;
    if (android) {
        copyPath = path = Application::persistentDataPath() + "/" + video;
        int level = 0;
        try {
            AndroidJavaClass version{std::string(kVersionClass)};
            level = version.GetStaticInt(kSdkField);
        } catch (const AndroidJavaException& e) {
            Debug::LogErrorFormat(kSdkLevelUnread, e.what());
            return VideoSetUp::Failed;
        }
        if (level > kLastCopyingSdkLevel) {
            PopupMessages::Enqueue(std::string(kWebVideoNotice), kWebVideoNoticeSeconds);
            path = WebVideoBaseUrl() + FileName(video);
        }
    }
    // Off Android the file is taken as present without a look; a copy from an earlier run or a web
    // address needs no loading either.
    if (!android || FileExists(path) || path.starts_with(kWebScheme)) {
        if (s.player) s.player->url = PathToUrl(path);
        s.ready = true;
        return VideoSetUp::Ready;
    }
    // The state is captured by value, but its player and ready are references, so WriteFile still
    // writes to the agent's own members.
    s.agent.StartRoutine(FileLoader::LoadStreamingAsset(video, [s, copyPath](std::shared_ptr<const AssetFile> data) {
        s.agent.StartRoutine(WriteFile(s, copyPath, std::move(data)));
    }));
    return VideoSetUp::Copying;
}

Routine WriteFile(VideoAgentState s, std::string path, std::shared_ptr<const AssetFile> data) {
    if (!data) co_return;
    if (data->size() == 0) {
        Debug::LogErrorFormat(kCopyFailed, data->path(), path, kEmptyVideo);
        co_return;
    }
    // Shared ownership keeps the path and data alive for the worker even if the agent and this
    // routine end first.
    auto copy = std::make_shared<Copy>();
    copy->path = path;
    copy->data = std::move(data);
    WorkerThread::Run([copy] { return WriteCopy(copy); });
    while (!copy->finished.load(std::memory_order_acquire)) co_await NextFrame{};
    if (s.player) s.player->url = PathToUrl(path);
    s.ready = true;
    // Called last, so a listener finds the address and ready already set.
    s.statusChanged();
}

}  // namespace Kit
