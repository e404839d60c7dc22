/*
 * Registers a raw image's texture and colour as named fields.
 */
#include "platform/engine/Registry.h"
#include "platform/ui/RawImage.h"

namespace retablo {

RETABLO_CLASS(RawImage, Component) {
    c.Field("texture", &RawImage::texture);
    c.Field("color", &RawImage::color);
}

}  // namespace retablo
