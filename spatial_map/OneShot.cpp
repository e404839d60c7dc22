#include "spatial_map/OneShot.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Screen.h"
#include "platform/render/Graphics.h"
#include "platform/render/Material.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

const char* const kMirrorMaterial = "Sample_MirrorTexture";

void OneShot::Shot(bool mirror, Callback callback) {
    if (!callback) return;
    callback_ = std::move(callback);
    mirror_ = mirror;
    capturing_ = true;
}

void OneShot::OnRenderImage(RenderTexture& source, RenderTexture* destination) {
    Graphics::Blit(&source, destination);
    if (!capturing_) return;
    // One frame only, even if the callback or the destruction below were to fail.
    capturing_ = false;
    const int width = Screen::width(), height = Screen::height();
    // The frame is read back once, straight into the picture, through the mirror when asked.
    Texture2D& picture = Texture2D::Create(width, height, TextureFormat::RGB24, false);
    const Material* shader = mirror_ ? Resources::Load<Material>(kMirrorMaterial) : nullptr;
    if (shader) {
        Material copy = *shader;
        copy.mainTexture = Ref<Texture>(source);
        Graphics::Blit(&source, picture, &copy);
    } else {
        // Without the mirror material the frame is read as it is rather than not at all.
        Graphics::Blit(&source, picture);
    }
    picture.Apply();
    Callback callback = std::move(callback_);
    callback(picture);
    GameObject::Destroy(this);
}

RETABLO_CLASS(OneShot, Behaviour) {
    c.Property("capturing", [](const OneShot& s) { return s.capturing(); });
}

}  // namespace SpatialMap_SparseSpatialMap
