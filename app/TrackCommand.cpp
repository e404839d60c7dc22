/*
 * Runs one pass of the image tracker over two picture files and prints what it saw, as text or
 * JSON. Options are checked first, then both pictures are read, the vision module is loaded, the
 * target is added and the frame is processed. A pose is solved only for a found target of known
 * width. The registration at the end binds the command-line options to a shared struct and passes
 * them to RunTrackCommand with the standard streams.
 */
#include "app/TrackCommand.h"

#include "app/Subcommand.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>

namespace retablo {

int RunTrackCommand(const TrackOptions& o, std::ostream& out, std::ostream& err) {
    // Checked before any file is read. Infinity would pass the test against 0, so isfinite has to
    // reject it.
    if (o.width && !(std::isfinite(*o.width) && *o.width > 0)) {
        err << "retablo track: --width must be a number of metres above 0\n";
        return 2;
    }
    if (o.intrinsics) {
        const vision::Intrinsics& k = *o.intrinsics;
        // Only the focal lengths must be positive; the centre may be zero, negative or outside the
        // frame.
        if (!(std::isfinite(k.fx) && k.fx > 0 && std::isfinite(k.fy) && k.fy > 0 && std::isfinite(k.cx) && std::isfinite(k.cy))) {
            err << "retablo track: --intrinsics takes FX FY above 0 and finite CX CY, in pixels\n";
            return 2;
        }
    }
    vision::Image target, frame;
    std::string why;
    if (!vision::ReadPicture(o.target, target, why)) {
        err << o.target << ": " << why << '\n';
        return 2;
    }
    if (!vision::ReadPicture(o.frame, frame, why)) {
        err << o.frame << ": " << why << '\n';
        return 2;
    }
    vision::Module* module = vision::LoadModule(why);
    if (!module) {
        err << "retablo track: " << why << '\n';
        return 2;
    }
    auto tracker = module->MakeTracker();
    if (!tracker->AddTarget(target, why)) {
        err << o.target << ": " << why << '\n';
        return 2;
    }
    std::vector<vision::Sighting> seen;
    // The clock covers Process alone, so reading the pictures, loading the module and adding the
    // target don't count towards ms.
    const auto start = std::chrono::steady_clock::now();
    tracker->Process(frame, seen);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // One target was added, so its sighting is the first; at() throws if the list is empty.
    const vision::Sighting& s = seen.at(0);

    std::optional<vision::Pose> pose;
    if (s.found && o.width) {
        const vision::Intrinsics k = o.intrinsics ? *o.intrinsics : vision::DefaultIntrinsics(frame.width, frame.height);
        vision::Pose p;
        // Keeps the picture's proportions: a width of 0.2 m and a picture of 800 by 600 pixels
        // give 0.2 * 600 / 800 = 0.15 m. Multiplying by the double first avoids integer division.
        const double height = *o.width * target.height / target.width;
        // If solving fails, pose stays empty, but the target still counts as found and the exit
        // status is still 0.
        if (module->SolvePose(s.corners, *o.width, height, k, p)) pose = p;
    }

    if (o.json) {
        // The ordered type writes keys in the order they are added here.
        nlohmann::ordered_json j;
        j["found"] = s.found;
        if (s.found) {
            j["homography"] = s.homography;
            j["corners"] = s.corners;
        } else {
            j["homography"] = nullptr;
            j["corners"] = nullptr;
        }
        j["inliers"] = s.inliers;
        // Rounds to three decimals: 12.34567 becomes 12345.67, then 12346, then 12.346.
        j["ms"] = std::round(ms * 1000) / 1000;
        // Without a width the pose key is absent; with one, null means not found or not solved.
        if (o.width) {
            if (pose) j["pose"] = {{"position", pose->position}, {"rotation", pose->rotation}};
            else j["pose"] = nullptr;
        }
        out << j.dump() << '\n';
    } else {
        auto numbers = [](const auto& values) {
            std::string text;
            for (double v : values) text += (text.empty() ? "" : " ") + fmt::format("{}", v);
            return text;
        };
        out << "found: " << (s.found ? "true" : "false") << '\n';
        if (s.found) {
            out << "homography: " << numbers(s.homography) << '\n';
            std::string corners;
            for (const auto& c : s.corners) corners += (corners.empty() ? "" : " ") + fmt::format("{} {}", c[0], c[1]);
            out << "corners: " << corners << '\n';
        }
        out << "inliers: " << s.inliers << '\n' << "ms: " << fmt::format("{:.3f}", ms) << '\n';
        if (pose) out << "pose.position: " << numbers(pose->position) << '\n' << "pose.rotation: " << numbers(pose->rotation) << '\n';
    }
    // Flushing brings out write errors that buffering would hide, so lost output isn't reported as
    // success.
    if (!out.flush()) {
        err << "retablo track: cannot write the result to standard output\n";
        return 2;
    }
    return s.found ? 0 : 1;
}

namespace {

struct TrackArgs {
    TrackOptions options;
    std::optional<double> width;
    std::vector<double> intrinsics;
};

const bool kTrack = RegisterSubcommand({"track", "Look for one target picture in one frame, as the image tracker does",
    [](CLI::App& sub) -> SubcommandMain {
        // The parser writes into these fields after this function returns, so the returned lambda
        // shares ownership to keep them alive until the run.
        auto a = std::make_shared<TrackArgs>();
        sub.add_option("TARGET_IMAGE", a->options.target, "The target picture (PNG or JPEG)")->required();
        sub.add_option("FRAME_IMAGE", a->options.frame, "The camera frame (PNG or JPEG)")->required();
        sub.add_option("--width", a->width, "The target's printed width in metres: gives its pose");
        sub.add_option("--intrinsics", a->intrinsics,
                       "The camera: FX FY CX CY in pixels (default: centred on the frame, 60 degrees vertically)")
            ->expected(4);
        sub.add_flag("--json", a->options.json, "Write one JSON line");
        sub.footer(
            "Says whether the target was found, the homography from the target picture's pixels to the frame's\n"
            "(9 numbers, row-major), the target's corners in the frame (top-left, top-right, bottom-right,\n"
            "bottom-left), the inliers and the milliseconds taken; with --width, the target's pose in the\n"
            "camera's frame (x right, y down, z forward). Exit status: 0 found, 1 not found, 2 for bad input.");
        return [a] {
            a->options.width = a->width;
            // The vector is empty when the option isn't given, which leaves the intrinsics unset
            // and selects the defaults made from the frame's size.
            if (a->intrinsics.size() == 4)
                a->options.intrinsics = vision::Intrinsics{a->intrinsics[0], a->intrinsics[1], a->intrinsics[2], a->intrinsics[3]};
            return RunTrackCommand(a->options, std::cout, std::cerr);
        };
    }});

}  // namespace
}  // namespace retablo
