#pragma once
// Grabs one rendered frame of the camera it is attached to: armed by Shot, it lets the frame
// go on to the screen unchanged, reads a copy (mirrored left to right, if asked) into a new
// 24-bit RGB texture, hands that texture to the callback, and removes itself.
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"

#include <functional>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::IRenderImageHandler;
using retablo::RenderTexture;
using retablo::Texture2D;

class OneShot : public Behaviour, public IRenderImageHandler {
public:
    using Callback = std::function<void(Texture2D&)>;

    void Shot(bool mirror, Callback callback);
    void Snapshot(Callback callback) { Shot(true, std::move(callback)); }
    bool capturing() const { return capturing_; }

    void OnRenderImage(RenderTexture& source, RenderTexture* destination) override;

private:
    bool mirror_ = false;
    Callback callback_;
    bool capturing_ = false;
};

// The material resource the mirrored copy is drawn with.
extern const char* const kMirrorMaterial;

}  // namespace SpatialMap_SparseSpatialMap
