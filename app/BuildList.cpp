// The app's build list: every scene the app has, in the order `retablo scenes` lists them.
// The first is the launcher, the scene the app opens on and every Back button leads to. A
// scene is in the build once its subsystem registers its content under its name; until
// then, asking for it fails to load.
#include "app/BuildList.h"

#include "platform/engine/Engine.h"

namespace retablo {
namespace {

constexpr std::string_view kScenes[] = {
    "AllSamplesLauncher",
    "BodyGuide",
    "SparseSpatialMap",
    "SurfaceTracking",
    "SurfaceTracking_ImageTarget",
    "MotionTracking",
    "MotionTracking_ImageTarget",
    "MapBuilding_Sparse",
    "MapBuilding_Sparse_Dense",
    "SpatialMap_Dense_BallGame",
    "ImageTracking_Video",
};

const bool kOrdered = SceneManager::SetBuildOrder({std::begin(kScenes), std::end(kScenes)});

}  // namespace

std::span<const std::string_view> AppScenes() { return kScenes; }

}  // namespace retablo
