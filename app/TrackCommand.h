#pragma once
// retablo track: one target picture looked for in one frame, as the image tracker does.
#include <optional>
#include <ostream>
#include <string>

#include "platform/ar/Vision.h"

namespace retablo {

struct TrackOptions {
    std::string target, frame;
    std::optional<double> width;  // the printed width, metres: with it, the pose
    std::optional<vision::Intrinsics> intrinsics;
    bool json = false;
};

// Writes the result to out (one JSON line, or key: value lines) and returns the exit
// status: 0 found, 1 not found, 2 for bad input (said on err, naming the file and why).
int RunTrackCommand(const TrackOptions& options, std::ostream& out, std::ostream& err);

}  // namespace retablo
