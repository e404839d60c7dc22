#pragma once
// What a plain MP4 file says of its video track, read from its boxes without FFmpeg, so
// that preparing a video (its frame count, rate and size) does not load the codec module
// with its hundred-odd libraries; frames are decoded only when a picture shows them.
//
// Only the layout FFmpeg's own header reading settles at once is taken: one video track,
// one sample description, a fixed frame duration, and at most one edit that plays the
// media whole at normal speed. Anything else (fragments, variable rates, several video
// tracks, a damaged or unusual file) gives false, and the caller asks the codec module,
// whose answer (and wording of what is wrong) stays the one users see.
#include "platform/media/VideoCodecs.h"

#include <string>

namespace retablo {

bool ReadMp4Info(const std::string& path, VideoFileInfo& out);

}  // namespace retablo
