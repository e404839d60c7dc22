#pragma once
// The launcher's menu: one chooser button per group of scenes, each showing the panel that
// lists that group's scene-opening buttons, and the names that tie them together.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace AllSamplesLauncher {

inline constexpr std::string_view kSceneName = "AllSamplesLauncher";
// The recorder's own object, kept across scene loads.
inline constexpr std::string_view kRecorderObject = "SceneRecorder";
// The chooser marked on the app's first launcher start.
inline constexpr std::string_view kFirstChoice = "SparseSpatialMap";

inline constexpr std::string_view kGuideScenes[] = {"BodyGuide"};
inline constexpr std::string_view kSparseScenes[] = {"SparseSpatialMap", "MapBuilding_Sparse"};
inline constexpr std::string_view kTrackingScenes[] = {"SurfaceTracking", "SurfaceTracking_ImageTarget",
                                                       "MotionTracking", "MotionTracking_ImageTarget"};
inline constexpr std::string_view kDenseScenes[] = {"MapBuilding_Sparse_Dense", "SpatialMap_Dense_BallGame"};
inline constexpr std::string_view kVideoScenes[] = {"ImageTracking_Video"};

struct SceneGroup {
    std::string_view chooser;  // the chooser button; its panel is "Panel_" + chooser
    std::span<const std::string_view> scenes;
};

inline constexpr std::array<SceneGroup, 5> kGroups{{
    {"Guide", kGuideScenes},
    {"SparseSpatialMap", kSparseScenes},
    {"Tracking", kTrackingScenes},
    {"DenseSpatialMap", kDenseScenes},
    {"ImageTracking", kVideoScenes},
}};

inline std::string PanelName(std::string_view chooser) { return "Panel_" + std::string(chooser); }
inline std::string OpenButtonName(std::string_view scene) { return "Open_" + std::string(scene); }

}  // namespace AllSamplesLauncher
