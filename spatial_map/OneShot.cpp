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
    Texture2D* picture = nullptr;
    if (capturing_) {
        // One frame only, even if the callback or the destruction below were to fail.
        capturing_ = false;
        // The frame is read back once, straight into the picture, through the mirror when asked.
        picture = &Texture2D::Create(Screen::width(), Screen::height(), TextureFormat::RGB24, false);
        const Material* shader = mirror_ ? Resources::Load<Material>(kMirrorMaterial) : nullptr;
        if (shader) {
            Material copy = *shader;
            copy.mainTexture = Ref<Texture>(source);
            Graphics::Blit(&source, *picture, &copy);
        } else {
            // Without the mirror material the frame is read as it is rather than not at all.
            Graphics::Blit(&source, *picture);
        }
        picture->Apply();
    }
    // The camera releases its frame after this: the screen may take its storage whole.
    if (destination) Graphics::Blit(&source, destination);
    else Graphics::Present(source);
    if (!picture) return;
    Callback callback = std::move(callback_);
    callback(*picture);
    GameObject::Destroy(this);
}

RETABLO_CLASS(OneShot, Behaviour) {
    c.Property("capturing", [](const OneShot& s) { return s.capturing(); });
}

}  // namespace SpatialMap_SparseSpatialMap
