// The ImageTracking_Video scene: a video on each of two image targets.
//
//   ARSession
//     ImageTracker              the image tracker the targets load into
//   ARCamera                    the AR camera
//     PlaneAR                   the live camera image
//   ImageTarget-Wide            a target image twice as wide as high
//     Surface                   the video surface, stretched to the target when found
//   ImageTarget-Fixed           a 16:9 target whose surface keeps the scale it has (1 1 1)
//     Surface
//   Canvas
//     Back                      loads the launcher
//
// Each Surface is a quad of side 1 in its target's plane (a target object is scaled to its
// image's width) with a mesh renderer, a looping video player and a VideoPlayerAgent that
// plays Videos/demo.mp4 from the streaming-assets folder. The targets stand upright in front
// of the phone's starting pose, facing it: a target's picture lies in its x-z plane facing
// +y, so each is turned back a quarter about x, and its surface (a quad in x-y) forward
// again into that plane.
#include "demos/ImageTracking_Video/VideoPlayerAgent.h"
#include "platform/ar/AR.h"
#include "platform/engine/Engine.h"
#include "platform/media/Video.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/ui/Layout.h"
#include "platform/ui/SceneLoader.h"

#include <string>

namespace ImageTracking_Video {

using namespace retablo;

namespace {

constexpr const char* kVideo = "Videos/demo.mp4";

struct TargetContent {
    const char* object;
    const char* image;
    glm::vec2 size;  // metres
    glm::vec3 position;
    bool fit;
};
constexpr TargetContent kTargets[] = {
    {"ImageTarget-Wide", "wide", {0.2f, 0.1f}, {-0.15f, 1.5f, 1.0f}, true},
    {"ImageTarget-Fixed", "fixed", {0.16f, 0.09f}, {0.15f, 1.5f, 1.0f}, false},
};

void Build() {
    GameObject& session = GameObject::Create("ARSession");
    ImageTracker& tracker = GameObject::Create("ImageTracker", &session).AddComponent<ImageTracker>();
    GameObject& camera = GameObject::Create("ARCamera");
    camera.AddComponent<Camera>();
    GameObject::Create("PlaneAR", &camera).AddComponent<CameraImageRenderer>();

    for (const TargetContent& t : kTargets) {
        GameObject& target = GameObject::Create(t.object);
        target.transform().SetPosition(t.position);
        target.transform().SetLocalEulerAngles({-90, 0, 0});
        target.transform().SetLocalScale(glm::vec3(t.size.x));
        ImageTargetController& controller = target.AddComponent<ImageTargetController>();
        controller.targetName = t.image;
        controller.size = t.size;
        controller.tracker = Ref<ImageTracker>(tracker);

        GameObject& surface = GameObject::Create("Surface", &target);
        surface.transform().SetLocalEulerAngles({90, 0, 0});
        surface.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Quad());
        surface.AddComponent<MeshRenderer>();
        VideoPlayer& player = surface.AddComponent<VideoPlayer>();
        player.isLooping = true;
        VideoPlayerAgent& agent = surface.AddComponent<VideoPlayerAgent>();
        agent.VideoInStreamingAssets = kVideo;
        agent.FitTarget = t.fit;
    }

    GameObject& canvas = GameObject::Create("Canvas");
    AddBackToLauncher(canvas);
    MakeCanvas(canvas);
}

const bool registered = SceneManager::Register("ImageTracking_Video", Build);

}  // namespace
}  // namespace ImageTracking_Video
