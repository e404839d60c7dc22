#pragma once
// The video source set-up that both video agents (ImageTracking_Video::VideoPlayerAgent
// and SpatialMap_SparseSpatialMap::VideoPlayerAgent) run on their first frame. It gives the
// agent's video player the address of a video that ships in the streaming-assets folder:
//   - off Android, the file in the streaming-assets folder itself;
//   - on Android up to SDK level 28, a copy in the persistent data folder, made once (on
//     the AR SDK's worker thread) the first time it is needed and kept for every later run;
//   - on Android from SDK level 29, whose video player fails on such copies, the video on
//     the web: the web video base URL and the bare file name, after a notice.
#include "platform/ar/FileLoader.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/media/Video.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Kit {

using retablo::AssetFile;
using retablo::Behaviour;
using retablo::Ref;
using retablo::Routine;
using retablo::VideoPlayer;

// The members of a video agent that the set-up works on. They belong to `agent`, which
// owns the routines that the set-up starts, so they outlive them.
struct VideoAgentState {
    Behaviour& agent;
    const std::string& videoInStreamingAssets;  // relative to the streaming-assets folder
    Ref<VideoPlayer>& player;
    bool& ready;
    std::function<void()> statusChanged;
};

enum class VideoSetUp {
    Ready,    // the player has its address; whether statusChanged follows is the agent's call
    Copying,  // WriteFile gives the address and calls statusChanged once the copy is in place
    Failed,   // an error ended the set-up (its line is logged); the agent never becomes ready
};

// The last Android SDK level whose video player plays copies from the persistent folder.
inline constexpr int kLastCopyingSdkLevel = 28;
inline constexpr double kWebVideoNoticeSeconds = 5;
inline constexpr std::string_view kWebVideoNotice =
    "Playing the video from the web: the video player of this Android version fails on local files.\n"
    "Playback may be slow.";
inline constexpr std::string_view kRefusedVideoPath =
    "Refused the video path \"{0}\": it must be relative and stay inside the streaming-assets folder";
inline constexpr std::string_view kSdkLevelUnread = "Cannot read the Android SDK level: {0}";
inline constexpr std::string_view kCopyFailed = "Cannot copy the video {0} to {1}: {2}";
inline constexpr std::string_view kEmptyVideo = "the file is empty";

// Takes the player on the agent's object, makes its source an address and gives it one, or
// starts the copy that will.
VideoSetUp SetUpVideoSource(const VideoAgentState& state);

// The routine that copies data to path on the worker thread, unless a file is there
// already, and then gives the player that file's address, sets ready and calls
// statusChanged. Missing or empty data copies nothing and the agent stays not ready; so
// does a failed copy. An empty file and a failed copy are logged once.
Routine WriteFile(VideoAgentState state, std::string path, std::shared_ptr<const AssetFile> data);

}  // namespace Kit
