#pragma once
// Cameras: a perspective projection from the camera object's placement (looking along its
// +z, up its +y) onto the screen, origin at the lower left, in pixels. The defaults are the
// phone's camera as the simulated world sees it: 60 degrees vertically at the screen's
// aspect, from 0.05 m to 5 m.
//
// A camera renders only when something asks for its picture: a behaviour on its object
// that takes the rendered image (IRenderImageHandler), or Render called directly (a shot).
// The picture shows what RenderSources add (the simulated world) and every enabled
// MeshRenderer and Outline in the loaded scenes.
#include "platform/engine/Engine.h"
#include "platform/engine/Ray.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace retablo {

class Camera;

// A behaviour on a camera's object that implements this is given, after the camera has
// rendered each frame, the picture just rendered and the target the picture is meant for
// (none: the screen); it must put a picture there (Graphics::Blit), or the target keeps its
// old one. Several handlers on one object chain in component order. The source lives only
// for the call.
class IRenderImageHandler {
public:
    virtual ~IRenderImageHandler() = default;
    virtual void OnRenderImage(RenderTexture& source, RenderTexture* destination) = 0;
};

// Adds what the world shows to a camera's picture. Sources are added once, from static
// initialisers, and kept.
using RenderSource = std::function<void(const Camera&, RenderInput&)>;
bool AddRenderSource(RenderSource source);

// What a surface shows in place of its material's texture (a video's current frame):
// false to leave it be; true with an image to show (the holder keeps its pixels alive),
// or true with none for a plain colour in its stead. Added once, from static initialisers.
struct SurfaceImage {
    RenderImage image;
    std::shared_ptr<const void> holder;
    Color color{1, 1, 1, 1};
};
using SurfaceImageSource = std::function<bool(const GameObject&, SurfaceImage&)>;
bool AddSurfaceImageSource(SurfaceImageSource source);

// Draws over the screen's picture once the main camera has rendered it (the interface's
// canvases). Added once, from static initialisers, and kept; drawn in the order added.
using ScreenOverlay = std::function<void(Texture&)>;
bool AddScreenOverlay(ScreenOverlay overlay);
void DrawScreenOverlays(Texture& screen);

class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.05f;
    float farClipPlane = 5;
    // The main camera is the first enabled camera so marked, else the first enabled one.
    bool isMain = false;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    // Where the camera's frames go; none for the screen.
    Ref<RenderTexture> targetTexture;

    static Camera* main();
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    // From the camera's position through the screen point (pixels), in world space.
    Ray ScreenPointToRay(const glm::vec2& screen) const;
    // Pixels from the lower left, and z the distance in front of the camera (negative
    // behind it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // World to camera space, with the camera looking down its -z as projections expect.
    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 projectionMatrix() const;

    // What the camera sees now, ready for the renderer.
    RenderInput CollectScene() const;
    // Renders what the camera sees now into the texture, at the texture's size.
    void Render(Texture& target) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnPostRender() override;
};

}  // namespace retablo
