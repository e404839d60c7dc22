// The image tracker on 640 x 480 frames: one found target followed into the next frame,
// against six targets searched for in a frame (the followed frame must cost far less), and
// the two feature detectors it could be built on. The test set's figures (corner error,
// find rate, false finds, pose error) come from BM_TestSet: on the set made by
// scripts/testset/make.py when RETABLO_TESTSET names its folder, else on a few frames made
// here, so that a short pass still runs it.
#include "platform/ar/Vision.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {
using namespace retablo;
using namespace retablo::vision;
namespace fs = std::filesystem;

// The order matters: targets are added in this order and the sightings are read back by the same
// index, so out[2] speaks of "oseo".
const char* const kGuide[] = {"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso"};

// Throws with the loader's reason if the module cannot be loaded, so callers can use the reference
// without a check. The caller does not own the module.
Module& Vision() {
    std::string why;
    Module* m = LoadModule(why);
    if (!m) throw std::runtime_error(why);
    return *m;
}

Image Read(const std::string& path) {
    Image im;
    std::string why;
    if (!ReadPicture(path, im, why)) throw std::runtime_error(path + ": " + why);
    return im;
}

Image Target(const std::string& name) { return Read(std::string(RETABLO_BUILD_ASSETS) + "/Targets/" + name + ".png"); }

// A 640 x 480 frame of 150 shapes, circles and rectangles in turn; those reaching over the edge
// are clipped. One seed gives the same picture on every call in a build, but the standard leaves
// the distributions' method open, so another library may draw a different one.
cv::Mat Clutter(unsigned seed) {
    std::mt19937 rng(seed);
    cv::Mat m(480, 640, CV_8UC3, cv::Scalar(120, 124, 118));
    std::uniform_int_distribution<int> x(0, 640), y(0, 480), r(4, 40), c(0, 255);
    for (int i = 0; i < 150; ++i) {
        const cv::Scalar colour(c(rng), c(rng), c(rng));
        if (i % 2) cv::rectangle(m, cv::Rect(x(rng), y(rng), r(rng), r(rng)), colour, cv::FILLED);
        else cv::circle(m, {x(rng), y(rng)}, r(rng) / 2, colour, cv::FILLED, cv::LINE_AA);
    }
    // Softens the hard edges of the rectangles, which are drawn without antialiasing.
    cv::GaussianBlur(m, m, {3, 3}, 0.8);
    return m;
}

// The picture at a scale, turned, its centre at (cx, cy), tilted a little about its x axis.
cv::Matx33d Placement(cv::Size own, double cx, double cy, double scale, double turn) {
    const double a = turn * CV_PI / 180;
    const cv::Matx33d centre(1, 0, -own.width / 2.0, 0, 1, -own.height / 2.0, 0, 0, 1);
    // Applied after the picture's middle has been moved to the origin, so the middle lands exactly
    // on (cx, cy). The last row makes the divisor grow with x: at scale 0.6, no turn and cx = 320,
    // a picture 400 wide has its right edge at (120 + 320) / 1.04 = 423 and its left edge at 200 /
    // 0.96 = 208, not 440 and 200.
    const cv::Matx33d place(scale * std::cos(a), -scale * std::sin(a), cx, scale * std::sin(a), scale * std::cos(a), cy,
                            0.0002, 0, 1);
    return place * centre;
}

// Draws the picture over a copy of the background, with h taking picture pixels to frame pixels.
// The background itself stays unchanged.
Image WithPicture(const Image& picture, const cv::Matx33d& h, const cv::Mat& background) {
    cv::Mat frame = background.clone();
    // Wraps the picture's own bytes without copying, so the picture must have three channels and
    // rows without padding. The cast is needed for the constructor; the matrix is only read.
    const cv::Mat p(picture.height, picture.width, CV_8UC3, const_cast<uint8_t*>(picture.pixels.data()));
    cv::Mat warped, mask;
    cv::warpPerspective(p, warped, h, frame.size());
    // A white sheet of the picture's size, warped the same way, marks the pixels it covers.
    // Without this mask the black that surrounds the warped picture would wipe out the background.
    cv::warpPerspective(cv::Mat(p.size(), CV_8UC1, cv::Scalar(255)), mask, h, frame.size());
    warped.copyTo(frame, mask);
    Image im{frame.cols, frame.rows, 3, {}};
    // Copying in one run needs rows that follow each other without gaps, which clone gives.
    im.pixels.assign(frame.data, frame.data + frame.total() * 3);
    return im;
}

// Copies the pixels as one block, so it must be given a matrix with continuous rows, as Clutter
// returns, and not a view cut out of a larger one.
Image AsImage(const cv::Mat& m) {
    Image im{m.cols, m.rows, m.channels(), {}};
    im.pixels.assign(m.data, m.data + m.total() * m.elemSize());
    return im;
}

// One target followed: two frames a few pixels apart, taken in turn, so every frame moves
// the target and each is found by following it from the one before. The guide's picture
// over half the frame, or (small) the name card 144 pixels wide, as at 30 centimetres,
// which is aligned twice a frame.
void BM_FollowOneTarget(benchmark::State& state) {
    auto tracker = Vision().MakeTracker();
    const bool small = state.range(0);
    const Image card = Target(small ? "namecard" : "oseo");
    const double scale = small ? 0.3 : 0.6;
    std::string why;
    if (!tracker->AddTarget(card, why)) throw std::runtime_error(why);
    const cv::Mat background = Clutter(1);
    const Image frames[2] = {WithPicture(card, Placement({card.width, card.height}, 320, 240, scale, 10), background),
                             WithPicture(card, Placement({card.width, card.height}, 324, 237, scale, 11), background)};
    std::vector<Sighting> out;
    tracker->Process(frames[1], out);
    long followed = 0, n = 0;
    for (auto _ : state) {
        tracker->Process(frames[n++ & 1], out);
        followed += out[0].followed;
    }
    if (followed != n) state.SkipWithError("the target was not followed in every frame");
}
BENCHMARK(BM_FollowOneTarget)->ArgName("small")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Six targets searched for: in one frame with none of them (each target costs its
// matching) and in one with one of them (which is also aligned), every frame a first search
// (the tracker told to forget, so it looks for all six), or, in_turn, frames one after the
// other with none of them, as a phone sees a room: a few targets searched a frame.
void BM_SearchSixTargets(benchmark::State& state) {
    auto tracker = Vision().MakeTracker();
    std::string why;
    for (const char* name : kGuide)
        if (!tracker->AddTarget(Target(name), why)) throw std::runtime_error(why);
    const Image oseo = Target("oseo");
    const bool withOne = state.range(0), inTurn = state.range(1);
    const Image frame = withOne ? WithPicture(oseo, Placement({oseo.width, oseo.height}, 320, 240, 0.6, 10), Clutter(2))
                                : AsImage(Clutter(2));
    std::vector<Sighting> out;
    long found = 0;
    for (auto _ : state) {
        if (!inTurn) tracker->Forget();
        tracker->Process(frame, out);
        for (const auto& s : out) found += s.found;
    }
    if (found != (withOne ? long(state.iterations()) : 0)) state.SkipWithError("found what the frame does not show");
}
BENCHMARK(BM_SearchSixTargets)->ArgNames({"with_one", "in_turn"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

// The detectors the search could use, on the same frame: ORB (what it uses) and AKAZE.
void BM_Detect(benchmark::State& state) {
    cv::Mat grey;
    cv::cvtColor(Clutter(3), grey, cv::COLOR_RGB2GRAY);
    cv::Ptr<cv::Feature2D> detector;
    // ORB keeps at most 1000 features over 8 levels, each 1.2 times smaller than the last, with a
    // FAST threshold of 10. AKAZE runs with its defaults.
    if (state.range(0) == 0) detector = cv::ORB::create(1000, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10);
    else detector = cv::AKAZE::create();
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    size_t total = 0;
    for (auto _ : state) {
        detector->detectAndCompute(grey, cv::noArray(), keys, descriptors);
        total += keys.size();
    }
    // The mean number of features in a frame, reported because the two detectors may find
    // different numbers and their times should be read against that.
    state.counters["features"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_Detect)->ArgName("akaze")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- The test set ------------------------------------------------------------------------

double Percentile(std::vector<double> v, double p) {
    // No data gives NaN, so that a figure that was not measured cannot be taken for a perfect
    // zero. The vector is passed by value, so sorting it leaves the caller's order alone.
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // The rank may fall between two values, which are then interpolated. For {1, 2, 3, 10} and p =
    // 0.5 the rank is 1.5 and the result 2.5; for p = 0.95 it is 2.85 and the result 3 + 7 * 0.85
    // = 8.95.
    const double i = p * double(v.size() - 1);
    const size_t lo = size_t(std::floor(i)), hi = size_t(std::ceil(i));
    return v[lo] + (v[hi] - v[lo]) * (i - double(lo));
}

std::vector<std::string> Files(const fs::path& dir, const std::string& extension) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == extension) out.push_back(e.path().string());
    // A directory is listed in no fixed order, yet Sequence pairs the nth file with the nth entry
    // of its truth. The order is that of the text, so numbers in names need leading zeros:
    // "10.png" sorts before "2.png".
    std::sort(out.begin(), out.end());
    return out;
}

// A file that is missing or empty makes the parser throw, which ends the run instead of scoring
// against no truth.
nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

std::array<double, 4> Quaternion(const nlohmann::json& j) { return {j[0], j[1], j[2], j[3]}; }

// The angle in degrees of the rotation that leads from one unit quaternion to the other. The
// absolute value is there because q and -q are the same rotation, and the limit of 1 because
// rounding could push the product past it and make acos return NaN. A product of 0.9962 gives 2 *
// 5 = 10 degrees.
double AngleBetween(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    const double dot = std::abs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
    return 2 * std::acos(std::min(1.0, dot)) * 180 / CV_PI;
}

// Tallies of one pass, added to by Warped, Negatives and Sequence alike. The eligible frames are a
// part of the warped ones, and cornerErrors mixes the errors of single frames with those of
// sequences.
struct Figures {
    std::vector<double> cornerErrors, poseCm, poseDeg;
    long eligible = 0, eligibleFound = 0, warped = 0, warpedFound = 0, wrongFinds = 0;
    long negatives = 0, falseFinds = 0;
    long sequenceFrames = 0, sequenceFound = 0, sequenceFollowed = 0;
};

// With RETABLO_TESTSET_REPORT naming a file, one JSON line a warped frame: its truth, and
// whether and how well it was found, to see which kinds of frame the tracker misses; and one
// a sequence frame: the corners found and the pose's errors, to see whether a pose is off by
// its corners or by the step from corners to pose.
void Warped(Tracker& tracker, const std::vector<std::string>& names, const std::vector<std::string>& frames, Figures& f,
            std::ofstream& report) {
    std::vector<Sighting> out;
    for (const auto& png : frames) {
        const auto truth = ReadJson(png.substr(0, png.size() - 4) + ".json");
        const auto it = std::find(names.begin(), names.end(), truth["target"].get<std::string>());
        const size_t index = size_t(it - names.begin());
        tracker.Forget();
        tracker.Process(Read(png), out);
        ++f.warped;
        std::vector<std::string> others;
        for (size_t i = 0; i < out.size(); ++i)
            if (i != index && out[i].found) {
                ++f.wrongFinds;
                others.push_back(names[i]);
            }
        const bool eligible = truth["visible"].get<double>() >= 0.6 && truth["coverage"].get<double>() >= 0.05;
        f.eligible += eligible;
        double worst = 0;
        if (out[index].found) {
            ++f.warpedFound;
            f.eligibleFound += eligible;
            for (int c = 0; c < 4; ++c) {
                const double e = std::hypot(out[index].corners[c][0] - truth["corners"][c][0].get<double>(),
                                            out[index].corners[c][1] - truth["corners"][c][1].get<double>());
                f.cornerErrors.push_back(e);
                worst = std::max(worst, e);
            }
        }
        if (report.is_open()) {
            nlohmann::json line = truth;
            line.erase("homography");
            line.erase("corners");
            line["frame"] = fs::path(png).filename().string();
            line["eligible"] = eligible;
            line["found"] = out[index].found;
            line["worst_corner_px"] = worst;
            line["others_found"] = others;
            report << line.dump() << '\n';
        }
    }
}

void Negatives(Tracker& tracker, const std::vector<std::string>& frames, Figures& f) {
    std::vector<Sighting> out;
    for (const auto& png : frames) {
        tracker.Forget();
        tracker.Process(Read(png), out);
        ++f.negatives;
        // Each target found counts, so one frame can add several false finds and the total may
        // exceed the number of frames.
        for (const auto& s : out) f.falseFinds += s.found;
    }
}

void Sequence(Tracker& tracker, const std::vector<std::string>& names, const fs::path& dir, Figures& f, std::ofstream& report) {
    const auto truth = ReadJson((dir / "truth.json").string());
    const size_t index = size_t(std::find(names.begin(), names.end(), truth["target"].get<std::string>()) - names.begin());
    const auto k = truth["intrinsics"];
    const Intrinsics camera{k[0], k[1], k[2], k[3]};
    tracker.Forget();
    std::vector<Sighting> out;
    const auto frames = Files(dir, ".png");
    for (size_t n = 0; n < frames.size(); ++n) {
        tracker.Process(Read(frames[n]), out);
        ++f.sequenceFrames;
        const Sighting& s = out[index];
        if (!s.found) continue;
        ++f.sequenceFound;
        f.sequenceFollowed += s.followed;
        Pose pose;
        if (!Vision().SolvePose(s.corners, truth["width"], truth["height"], camera, pose)) continue;
        const auto& t = truth["frames"][n];
        f.poseCm.push_back(100 * std::hypot(pose.position[0] - t["position"][0].get<double>(),
                                            pose.position[1] - t["position"][1].get<double>(),
                                            pose.position[2] - t["position"][2].get<double>()));
        f.poseDeg.push_back(AngleBetween(pose.rotation, Quaternion(t["rotation"])));
        double worst = 0;
        for (int c = 0; c < 4; ++c) {
            f.cornerErrors.push_back(std::hypot(s.corners[c][0] - t["corners"][c][0].get<double>(),
                                                s.corners[c][1] - t["corners"][c][1].get<double>()));
            worst = std::max(worst, f.cornerErrors.back());
        }
        if (report.is_open())
            report << nlohmann::json{{"sequence", dir.filename().string()}, {"frame", n}, {"followed", s.followed},
                                     {"corners", s.corners}, {"worst_corner_px", worst}, {"pose_cm", f.poseCm.back()},
                                     {"pose_deg", f.poseDeg.back()}}
                          .dump()
                   << '\n';
    }
}

void BM_TestSet(benchmark::State& state) {
    const char* set = std::getenv("RETABLO_TESTSET");
    for (auto _ : state) {
        Figures f;
        auto tracker = Vision().MakeTracker();
        std::string why;
        if (set && *set) {
            const fs::path root(set);
            std::vector<std::string> names;
            for (const auto& png : Files(root / "targets", ".png")) {
                names.push_back(fs::path(png).stem().string());
                if (!tracker->AddTarget(Read(png), why)) throw std::runtime_error(png + ": " + why);
            }
            const char* reportPath = std::getenv("RETABLO_TESTSET_REPORT");
            std::ofstream report;
            if (reportPath && *reportPath) report.open(reportPath);
            Warped(*tracker, names, Files(root / "warped", ".png"), f, report);
            Negatives(*tracker, Files(root / "negative", ".png"), f);
            std::vector<fs::path> sequences;
            for (const auto& e : fs::directory_iterator(root / "sequence"))
                if (e.is_directory()) sequences.push_back(e.path());
            std::sort(sequences.begin(), sequences.end());
            for (const auto& dir : sequences) Sequence(*tracker, names, dir, f, report);
        } else {
            // A few frames made here: the six guide targets, one of them in each frame.
            for (const char* name : kGuide)
                if (!tracker->AddTarget(Target(name), why)) throw std::runtime_error(why);
            std::vector<Sighting> out;
            for (int i = 0; i < 6; ++i) {
                const Image picture = Target(kGuide[i]);
                const cv::Matx33d h = Placement({picture.width, picture.height}, 300 + 8 * i, 240, 0.5 + 0.1 * i, 30 * i);
                tracker->Forget();
                tracker->Process(WithPicture(picture, h, Clutter(10 + i)), out);
                ++f.warped;
                ++f.eligible;
                for (int k = 0; k < 6; ++k)
                    if (k != i && out[k].found) ++f.wrongFinds;
                if (!out[i].found) continue;
                ++f.warpedFound;
                ++f.eligibleFound;
                for (int c = 0; c < 4; ++c) {
                    const cv::Point2d corner[4] = {{0, 0}, {double(picture.width), 0}, {double(picture.width), double(picture.height)}, {0, double(picture.height)}};
                    const cv::Vec3d p = h * cv::Vec3d(corner[c].x, corner[c].y, 1);
                    f.cornerErrors.push_back(std::hypot(out[i].corners[c][0] - p[0] / p[2], out[i].corners[c][1] - p[1] / p[2]));
                }
            }
        }
        state.counters["corner_median_px"] = Percentile(f.cornerErrors, 0.5);
        state.counters["corner_p95_px"] = Percentile(f.cornerErrors, 0.95);
        state.counters["found_eligible_pct"] = f.eligible ? 100.0 * double(f.eligibleFound) / double(f.eligible) : NAN;
        state.counters["eligible"] = double(f.eligible);
        state.counters["found_all_pct"] = f.warped ? 100.0 * double(f.warpedFound) / double(f.warped) : NAN;
        state.counters["wrong_target_finds"] = double(f.wrongFinds);
        state.counters["negatives"] = double(f.negatives);
        state.counters["false_finds"] = double(f.falseFinds);
        state.counters["seq_found_pct"] = f.sequenceFrames ? 100.0 * double(f.sequenceFound) / double(f.sequenceFrames) : NAN;
        state.counters["seq_followed_pct"] = f.sequenceFound ? 100.0 * double(f.sequenceFollowed) / double(f.sequenceFound) : NAN;
        state.counters["pose_cm_median"] = Percentile(f.poseCm, 0.5);
        state.counters["pose_cm_max"] = f.poseCm.empty() ? NAN : *std::max_element(f.poseCm.begin(), f.poseCm.end());
        state.counters["pose_deg_median"] = Percentile(f.poseDeg, 0.5);
        state.counters["pose_deg_max"] = f.poseDeg.empty() ? NAN : *std::max_element(f.poseDeg.begin(), f.poseDeg.end());
        if (!set && (f.eligibleFound != f.eligible || f.wrongFinds)) state.SkipWithError("the made frames were not all found");
    }
}
BENCHMARK(BM_TestSet)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
