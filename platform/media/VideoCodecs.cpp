/*
 * Loads the codec module once, through a function-local static, and hands out its interface.
 */
#include "platform/media/VideoCodecs.h"

#include "platform/engine/Module.h"

namespace retablo {

VideoCodecs& LoadVideoCodecs() {
    static Module module("libretablo_ffmpeg.so", "retablo_ffmpeg_module", kVideoCodecsVersion);
    return module.Interface<VideoCodecs>();
}

}  // namespace retablo
