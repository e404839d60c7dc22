#pragma once
// Cameras: a lens (engine/Lens.h: the projection onto the screen and rays through it) that
// renders.
//
// A camera renders only when something asks for its picture: a behaviour on its object
// that takes the rendered image (IRenderImageHandler), or Render called directly (a shot).
// The picture shows what RenderSources add (the simulated world) and every enabled
// MeshRenderer, SpriteRenderer and Outline in the loaded scenes.
#include "platform/engine/Engine.h"
#include "platform/engine/Lens.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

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

// Objects that a camera's picture shows elsewhere than their transforms put them (a target
// found by scripted tracking, where the phone sees it): each with the world matrix it is drawn
// with; what lies below it is drawn relative to it. Added once, from static initialisers.
struct DrawnPlace {
    const GameObject* object = nullptr;
    glm::mat4 localToWorld{1};
};
using DrawnPlaceSource = std::function<void(const Camera&, std::vector<DrawnPlace>&)>;
bool AddDrawnPlaceSource(DrawnPlaceSource source);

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

class Camera : public Lens {
public:
    // The main camera is the first enabled camera so marked, else the first enabled one.
    bool isMain = false;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    // Where the camera's frames go; none for the screen.
    Ref<RenderTexture> targetTexture;

    static Camera* main();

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
