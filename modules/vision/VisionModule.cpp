// The image tracker's module on OpenCV: features found once for each target picture,
// matched in a frame and fitted with a RANSAC homography; every sighting is then aligned to
// the picture itself (the frame warped into the picture's space, its corners followed by
// pyramidal optical flow), which gives sub-pixel corners, and a target found in one frame
// is followed into the next by the same alignment, with no search.
#include "modules/vision/HammingIndex.h"
#include "platform/ar/Vision.h"
#include "platform/engine/Module.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace retablo::vision {
namespace {

// Targets are learnt at most this large (longer side, pixels); a larger picture is scaled
// down, and its homographies still speak of its own pixels.
constexpr int kWorkingSide = 480;
constexpr int kTargetFeatures = 500;
constexpr int kFrameFeatures = 1500;
// The views of a target learnt besides the picture itself: squeezed to this share across an
// axis at this angle (as a tilt of acos(squeeze) about it shows the picture), and scaled;
// with this many features each.
struct View {
    double axis, squeeze, scale;
    int features;
};
// Tilted views four axes apart: views of axes nearer than that describe the same corners of
// the picture almost alike, and each such copy of a corner is its nearest row's rival in the
// ratio test, which then fails on the very corner both describe. Four views of 300 features
// keep more matches of a steep view than eight of 200 (the test set's frames tilted over 45
// degrees), on 400 fewer rows to search.
constexpr View kViews[] = {
    {0, 0.5, 1, 300}, {45, 0.5, 1, 300}, {90, 0.5, 1, 300}, {135, 0.5, 1, 300},  // 60 degrees
    {0, 1, 0.5, 200}, {0, 1, 0.33, 200},                                         // seen small
};
// A picture needs this many corners to align on, and this many features to be found.
constexpr int kMinCorners = 40;
constexpr int kMinFeatures = 80;
constexpr int kAlignCorners = 160;
constexpr double kRatio = 0.85;
// Two ORB descriptors this far apart (of 256 bits) are not the same corner, however the
// second nearest compares; dropping them spares RANSAC the targets that are not there.
constexpr int kMaxDistance = 64;
constexpr int kMinMatches = 12;
// Targets neither followed nor just lost searched for in one frame, in turn.
constexpr int kSearchesPerFrame = 2;
constexpr int kMinInliers = 10;
// The likeness (normalised cross-correlation of the picture's band of detail and the frame's
// warped into it) that a find must reach when its corners agree only loosely. Pictures found in the test frames score 0.5 to 1, other pictures drawn the same
// way, where they overlap, up to 0.5.
constexpr double kAlike = 0.6;
// A picture's band of detail (Likeness): smoothed this much less smoothed this much, pixels.
constexpr double kBandFine = 1.0, kBandWide = 4.0;
// Alignment holds when this many followed corners agree, and this share of those in view.
constexpr int kMinAligned = 20;
constexpr double kMinAlignedShare = 0.3;
// Two found pictures overlapping over this share of the smaller are taken for one.
constexpr double kSamePlace = 0.5;
constexpr int kLevels = 3;
// A followed picture seen smaller than this (the square root of its area in the frame,
// pixels) is aligned twice a frame.
constexpr double kSmallSeen = 128;
// A frame blurred by motion or focus is aligned again with both it and the picture smoothed
// this much (pixels): the sharp picture does not follow into a blurred frame.
constexpr double kSoft = 1.5;
const cv::Size kWindow{21, 21};
// The last step for a followed picture seen small (Refine): the frame around the picture
// taken this many pixels beyond it, and the picture's edge, this many pixels wide, left out
// (there the frame blends it with what lies around it); at most this many passes, done when
// a pass moves no corner by more than kRefineDone, and kept only when its last pass moved
// none by more than kRefineSettled; the most the correction may move a corner (pixels); and
// about how many of the picture's pixels it counts, spread over it. Its unknowns: the
// homography's eight, a gain and an offset.
constexpr int kRefineMargin = 2, kRefineInset = 2, kRefinePasses = 6, kRefineParams = 10, kRefinePixels = 2000;
// The pixels' sums taken a block of this many at a time (a multiple of four), and the
// normal equations' sums of pairs of unknowns.
constexpr int kRefineBlock = 64, kRefinePairs = kRefineParams * (kRefineParams + 1) / 2;
constexpr double kRefineDone = 0.003, kRefineSettled = 0.02, kMaxRefineMove = 1.0;

cv::Mat Wrap(const Image& im) {
    return cv::Mat(im.height, im.width, im.channels == 3 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(im.pixels.data()));
}

cv::Mat Grey(const Image& im) {
    cv::Mat m = Wrap(im);
    if (im.channels == 1) return m;
    cv::Mat g;
    cv::cvtColor(m, g, cv::COLOR_RGB2GRAY);
    return g;
}

// The picture at one scale, to align on: a target seen small is aligned on a smaller copy
// of its picture, so the frame warped into its space is not blown up into a blur.
struct Level {
    cv::Mat grey;
    cv::Scalar mean, sdev;
    std::vector<cv::Point2f> corners;
    std::vector<cv::Mat> pyramid;
    std::vector<cv::Mat> softPyramid;  // of the picture smoothed, to align on a blurred frame
    cv::Mat band;                      // its band of detail, to compare a frame with
};
constexpr int kAlignLevels = 3;  // whole, half and quarter size

struct Target {
    cv::Size own;             // the picture's own size
    double scale = 1;         // working pixels per own pixel
    cv::Mat grey;             // at the working scale
    cv::Mat sharp;            // the same, as it was loaded (Refine)
    cv::Scalar mean, sdev;
    std::vector<cv::Point2f> keyPoints;  // working pixels
    std::vector<float> angles;           // each feature's orientation, degrees
    cv::Mat descriptors;
    std::vector<Level> levels;
    bool followed = false;
    cv::Matx33d toFrame;  // working pixels to frame pixels
    double agreed = 0;    // the share of its corners in view that agreed, when last aligned
};

void Band(const cv::Mat& grey, cv::Mat& out) {
    cv::Mat f, wide;
    grey.convertTo(f, CV_32F);
    cv::GaussianBlur(f, wide, cv::Size(), kBandWide);
    cv::GaussianBlur(f, out, cv::Size(), kBandFine);
    out -= wide;
}

bool Convex(const std::array<cv::Point2d, 4>& q) {
    double sign = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[(i + 1) % 4] - q[i], b = q[(i + 2) % 4] - q[(i + 1) % 4];
        const double z = a.x * b.y - a.y * b.x;
        if (std::abs(z) < 1e-9) return false;
        if (sign == 0) sign = z;
        else if ((z > 0) != (sign > 0)) return false;
    }
    return true;
}

std::array<cv::Point2d, 4> Project(const cv::Matx33d& h, cv::Size size) {
    std::array<cv::Point2d, 4> out;
    const cv::Point2d c[4] = {{0, 0}, {double(size.width), 0}, {double(size.width), double(size.height)}, {0, double(size.height)}};
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = h * cv::Vec3d(c[i].x, c[i].y, 1);
        out[i] = {p[0] / p[2], p[1] / p[2]};
    }
    return out;
}

double Area(const std::array<cv::Point2d, 4>& q) {
    double a = 0;
    for (int i = 0; i < 4; ++i) a += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    return std::abs(a) / 2;
}

// A homography that a flat picture seen by a camera could have: the picture in front of
// it (every corner at positive depth), its outline convex and not degenerate.
bool Plausible(const cv::Matx33d& h, cv::Size size, cv::Size frame) {
    const cv::Point2d c[4] = {{0, 0}, {double(size.width), 0}, {double(size.width), double(size.height)}, {0, double(size.height)}};
    for (const auto& p : c)
        if ((h * cv::Vec3d(p.x, p.y, 1))[2] <= 0) return false;
    const auto q = Project(h, size);
    if (!Convex(q)) return false;
    const double area = Area(q);
    if (area < 256 || area > 64.0 * frame.area()) return false;
    // The sides' lengths may differ by a wide tilt, not by an order of magnitude more.
    double lo = 1e300, hi = 0;
    for (int i = 0; i < 4; ++i) {
        const double l = cv::norm(q[(i + 1) % 4] - q[i]);
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    return lo > 4 && hi / lo < 12;
}

// The picture's outline clipped to what h shows of it in the frame. Every point of the
// picture lies in front of the camera (Plausible), so each frame edge cuts the picture along
// a straight line: x(p) >= 0 is h's first row times p >= 0, and so on.
std::vector<cv::Point> InFrame(const cv::Matx33d& h, cv::Size size, cv::Size frame) {
    std::vector<cv::Point2d> poly{{0, 0}, {double(size.width), 0}, {double(size.width), double(size.height)}, {0, double(size.height)}};
    const cv::Vec3d rows[3] = {{h(0, 0), h(0, 1), h(0, 2)}, {h(1, 0), h(1, 1), h(1, 2)}, {h(2, 0), h(2, 1), h(2, 2)}};
    const cv::Vec3d planes[4] = {rows[0], rows[1], rows[2] * double(frame.width) - rows[0], rows[2] * double(frame.height) - rows[1]};
    for (const cv::Vec3d& e : planes) {
        std::vector<cv::Point2d> kept;
        for (size_t i = 0; i < poly.size(); ++i) {
            const cv::Point2d a = poly[i], b = poly[(i + 1) % poly.size()];
            const double da = e[0] * a.x + e[1] * a.y + e[2], db = e[0] * b.x + e[1] * b.y + e[2];
            if (da >= 0) kept.push_back(a);
            if ((da >= 0) != (db >= 0)) kept.push_back(a + (b - a) * (da / (da - db)));
        }
        poly = std::move(kept);
        if (poly.empty()) break;
    }
    std::vector<cv::Point> out;
    for (const auto& p : poly) out.emplace_back(cvRound(p.x), cvRound(p.y));
    return out;
}

using Match = HammingIndex::Match;

// Matches whose change of orientation agrees with most others': a picture seen in a frame
// turns all its corners by about the same angle (a steep view bends that by some tens of
// degrees), while wrong matches turn by any angle. Keeps the matches in the widest window of
// kTurnWindow bins of the histogram of turns.
constexpr int kTurnBins = 24, kTurnWindow = 4;  // 15 degrees a bin, 60 a window
void KeepConsistentTurns(std::vector<Match>& matches, const std::vector<cv::KeyPoint>& keys, const std::vector<float>& angles) {
    if (matches.empty()) return;
    std::array<int, kTurnBins> count{};
    std::vector<int> bin(matches.size());
    for (size_t k = 0; k < matches.size(); ++k) {
        float turn = keys[size_t(matches[k].query)].angle - angles[size_t(matches[k].row)];
        turn = std::fmod(turn + 720.f, 360.f);
        bin[k] = std::min(kTurnBins - 1, int(turn * kTurnBins / 360.f));
        ++count[size_t(bin[k])];
    }
    int best = 0, bestCount = -1;
    for (int b = 0; b < kTurnBins; ++b) {
        int c = 0;
        for (int w = 0; w < kTurnWindow; ++w) c += count[size_t((b + w) % kTurnBins)];
        if (c > bestCount) bestCount = c, best = b;
    }
    size_t kept = 0;
    for (size_t k = 0; k < matches.size(); ++k)
        if ((bin[k] - best + kTurnBins) % kTurnBins < kTurnWindow) matches[kept++] = matches[k];
    matches.resize(kept);
}

// An 8-bit picture at (x, y), with its x and y gradient there (central differences, half
// the step between a pixel's two neighbours, as at its nearest neighbour at an edge), each
// interpolated between its four nearest pixels; outside it (or at no point at all), as at
// its nearest edge. The gradients are worked out from the bytes where they are needed: the
// 16 bytes around the point, of a picture a quarter the size of a float copy of it and its
// gradients (three floats a pixel), which its scattered reads keep in the processor's cache.
cv::Vec3d Bilinear(const cv::Mat& m, double x, double y) {
    x = x > 0 ? std::min(x, double(m.cols - 1)) : 0;
    y = y > 0 ? std::min(y, double(m.rows - 1)) : 0;
    const int x0 = std::min(int(x), m.cols - 2), y0 = std::min(int(y), m.rows - 2);
    const double fx = x - x0, fy = y - y0;
    // The columns and rows about the four: one before, the two, one after, kept inside.
    const int xm = std::max(x0 - 1, 0), x1 = x0 + 1, xp = std::min(x0 + 2, m.cols - 1);
    const uint8_t* r[4] = {m.ptr<uint8_t>(std::max(y0 - 1, 0)), m.ptr<uint8_t>(y0), m.ptr<uint8_t>(y0 + 1),
                           m.ptr<uint8_t>(std::min(y0 + 2, m.rows - 1))};
    auto at = [&](int row, int col) { return double(r[row][col]); };
    // Each of the four pixels' value and gradients (row 1 is y0, row 2 is y0 + 1).
    const double v00 = at(1, x0), v01 = at(1, x1), v10 = at(2, x0), v11 = at(2, x1);
    const double gx00 = 0.5 * (v01 - at(1, xm)), gx01 = 0.5 * (at(1, xp) - v00);
    const double gx10 = 0.5 * (v11 - at(2, xm)), gx11 = 0.5 * (at(2, xp) - v10);
    const double gy00 = 0.5 * (v10 - at(0, x0)), gy01 = 0.5 * (v11 - at(0, x1));
    const double gy10 = 0.5 * (at(3, x0) - v00), gy11 = 0.5 * (at(3, x1) - v01);
    auto mix = [&](double a0, double a1, double b0, double b1) {
        return (a0 * (1 - fx) + a1 * fx) * (1 - fy) + (b0 * (1 - fx) + b1 * fx) * fy;
    };
    return {mix(v00, v01, v10, v11), mix(gx00, gx01, gx10, gx11), mix(gy00, gy01, gy10, gy11)};
}

class OpenCvTracker final : public Tracker {
public:
    OpenCvTracker()
        : orbTarget_(cv::ORB::create(kTargetFeatures, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10)),
          orbFrame_(cv::ORB::create(kFrameFeatures, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10)),
          orbView_(cv::ORB::create(kViews[0].features, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10)) {}

    bool AddTarget(const Image& picture, std::string& why) override {
        if (picture.width < 16 || picture.height < 16) {
            why = "the picture is too small (" + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                  " pixels; 16 each way at least)";
            return false;
        }
        Target t;
        t.own = {picture.width, picture.height};
        const cv::Mat grey = Grey(picture);
        const int side = std::max(picture.width, picture.height);
        t.scale = side > kWorkingSide ? double(kWorkingSide) / side : 1.0;
        if (t.scale < 1) cv::resize(grey, t.grey, cv::Size(), t.scale, t.scale, cv::INTER_AREA);
        else t.grey = grey.clone();
        cv::meanStdDev(t.grey, t.mean, t.sdev);
        t.sharp = t.grey.clone();
        std::vector<cv::KeyPoint> keys;
        orbTarget_->detectAndCompute(t.grey, cv::noArray(), keys, t.descriptors);
        for (const auto& k : keys) {
            t.keyPoints.push_back(k.pt);
            t.angles.push_back(k.angle);
        }
        // ORB is not made for steep views nor for pictures seen much smaller than its coarsest
        // level: the picture is also learnt as seen tilted away by about 60 degrees about
        // four axes in its plane (every 45 degrees), and as seen whole at a half and a third
        // of its size (a card held at arm's length covers a hundred pixels of
        // the frame), the features of those views put back where they lie on the picture.
        for (const View& v : kViews) {
            const double c = std::cos(v.axis * CV_PI / 180), s = std::sin(v.axis * CV_PI / 180);
            // Squeezed across the axis, then scaled.
            const cv::Matx22d r(c, -s, s, c), squeeze = r * cv::Matx22d(v.scale, 0, 0, v.squeeze * v.scale) * r.t();
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const cv::Vec2d& p : {cv::Vec2d(0, 0), cv::Vec2d(t.grey.cols, 0), cv::Vec2d(0, t.grey.rows), cv::Vec2d(t.grey.cols, t.grey.rows)}) {
                const cv::Vec2d q = squeeze * p;
                x0 = std::min(x0, q[0]), y0 = std::min(y0, q[1]), x1 = std::max(x1, q[0]), y1 = std::max(y1, q[1]);
            }
            // A small view gets a margin: ORB finds nothing within its edge threshold of the
            // border, which would be most of a picture a hundred pixels wide.
            const double margin = v.scale < 1 ? 32 : 0;
            x0 -= margin, y0 -= margin, x1 += margin, y1 += margin;
            const cv::Matx23d a(squeeze(0, 0), squeeze(0, 1), -x0, squeeze(1, 0), squeeze(1, 1), -y0);
            cv::Mat source = t.grey, view;
            // Shrunk without aliasing, as a camera's lens would.
            if (v.scale < 1) cv::GaussianBlur(t.grey, source, cv::Size(), 0.5 / v.scale);
            cv::warpAffine(source, view, a, cv::Size(int(std::ceil(x1 - x0)), int(std::ceil(y1 - y0))), cv::INTER_LINEAR,
                           cv::BORDER_CONSTANT, cv::Scalar(255));
            std::vector<cv::KeyPoint> viewKeys;
            cv::Mat viewDescriptors;
            orbView_->setMaxFeatures(v.features);
            orbView_->detectAndCompute(view, cv::noArray(), viewKeys, viewDescriptors);
            const cv::Matx22d back = squeeze.inv();
            for (const auto& k : viewKeys) {
                const cv::Vec2d p = back * cv::Vec2d(k.pt.x + x0, k.pt.y + y0);
                t.keyPoints.emplace_back(float(p[0]), float(p[1]));
                t.angles.push_back(k.angle);  // as the tilted view shows it, as a frame would
            }
            t.descriptors.push_back(viewDescriptors);
        }
        for (int l = 0; l < kAlignLevels; ++l) {
            Level level;
            if (l == 0) level.grey = t.grey;
            else cv::pyrDown(t.levels.back().grey, level.grey);
            cv::meanStdDev(level.grey, level.mean, level.sdev);
            cv::goodFeaturesToTrack(level.grey, level.corners, kAlignCorners, 0.01, l == 0 ? 8 : 5, cv::noArray(), 5);
            if (l == 0 && (int(keys.size()) < kMinFeatures || int(level.corners.size()) < kMinCorners || level.sdev[0] < 8)) {
                why = "it has too little texture to be found (" + std::to_string(keys.size()) + " features and " +
                      std::to_string(level.corners.size()) + " corners; " + std::to_string(kMinFeatures) + " and " +
                      std::to_string(kMinCorners) + " needed)";
                return false;
            }
            // Corners too near the edge cannot be followed with a whole window.
            const float m = kWindow.width / 2.f + 1;
            std::erase_if(level.corners, [&](const cv::Point2f& p) {
                return p.x < m || p.y < m || p.x > level.grey.cols - m || p.y > level.grey.rows - m;
            });
            cv::buildOpticalFlowPyramid(level.grey, level.pyramid, kWindow, kLevels, false);
            cv::Mat soft;
            cv::GaussianBlur(level.grey, soft, cv::Size(), kSoft);
            cv::buildOpticalFlowPyramid(soft, level.softPyramid, kWindow, kLevels, false);
            Band(level.grey, level.band);
            t.levels.push_back(std::move(level));
            if (std::min(t.levels.back().grey.cols, t.levels.back().grey.rows) < 64) break;
        }
        index_.AddGroup(t.descriptors.ptr(), t.descriptors.rows);
        searchAll_ = true;
        targets_.push_back(std::move(t));
        return true;
    }

    int targetCount() const override { return int(targets_.size()); }

    void Forget() override {
        for (auto& t : targets_) t.followed = false;
        searchAll_ = true;
    }

    void Process(const Image& image, std::vector<Sighting>& out) override {
        out.assign(targets_.size(), {});
        if (image.width <= 0 || image.height <= 0) return;
        const cv::Mat frame = Grey(image);
        // Followed targets first. Of the others, those that were followed into this frame
        // are searched for in it, and of the rest a few a frame in turn (every one in the
        // first frame, and in the first after Forget): the frame's features are found once
        // and matched once against all the targets searched.
        std::vector<uint8_t> wanted(targets_.size(), 0);
        bool search = false;
        std::vector<size_t> waiting;
        for (size_t i = 0; i < targets_.size(); ++i) {
            Target& t = targets_[i];
            int inliers = 0;
            if (t.followed && Align(t, frame, t.toFrame, FollowPasses(t), false, inliers)) {
                t.agreed = agreed_;
                if (Seen(t) < kSmallSeen) Refine(t, frame, t.toFrame);
                out[i].followed = true;
                Report(t, inliers, out[i]);
            } else if (t.followed || searchAll_) {
                t.followed = false;
                wanted[i] = 1;
                search = true;
            } else {
                waiting.push_back(i);
            }
        }
        searchAll_ = false;
        if (!waiting.empty()) {
            // The next kSearchesPerFrame of the waiting, from where the last frame stopped.
            const auto from = std::lower_bound(waiting.begin(), waiting.end(), next_);
            const size_t start = size_t(from - waiting.begin());
            const size_t n = std::min<size_t>(kSearchesPerFrame, waiting.size());
            for (size_t k = 0; k < n; ++k) wanted[waiting[(start + k) % waiting.size()]] = 1;
            next_ = waiting[(start + n - 1) % waiting.size()] + 1;
            search = true;
        }
        if (!search) {
            KeepOnePictureInAPlace(out);
            return;
        }
        orbFrame_->detectAndCompute(frame, cv::noArray(), keys_, descriptors_);
        if (descriptors_.empty()) return;
        index_.Search(descriptors_.ptr(), descriptors_.rows, descriptors_.step[0], wanted, kMaxDistance, kRatio, matches_);
        // Candidates are aligned strictly, those resting on the most matches first, and then
        // the softer ways. One lying over the most part of a strict find that rests on more
        // matches is taken for that find's look-alike (pictures drawn alike, as the guide's
        // are) and not aligned at all: aligning them was most of a search's time, and a strict
        // find of a look-alike could only have taken the place of the picture that is there.
        candidates_.clear();
        for (size_t i = 0; i < targets_.size(); ++i) {
            if (!wanted[i]) continue;
            Candidate c{i, {}, 0, false};
            if (Search(targets_[i], frame, matches_[i], c.searched, c.matched)) candidates_.push_back(c);
        }
        std::stable_sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) { return a.matched > b.matched; });
        for (Candidate& c : candidates_) {
            if (LooksAlike(c)) continue;
            Target& t = targets_[c.target];
            cv::Matx33d h = c.searched;
            int inliers = 0;
            if (!Align(t, frame, h, 2, false, inliers)) continue;
            c.strict = true;
            Found(t, h, inliers, out[c.target]);
        }
        for (const Candidate& c : candidates_) {
            if (c.strict || LooksAlike(c)) continue;
            Target& t = targets_[c.target];
            cv::Matx33d h = c.searched;
            int inliers = 0;
            if (!Align(t, frame, h, 2, true, inliers)) {
                // A photograph's soft detail may never give corners that agree within the
                // strict bound: a find whose corners agree loosely is kept if it looks like the
                // picture, and yields to a strict find of another target in the same place.
                h = c.searched;
                if (!Align(t, frame, h, 2, false, inliers, true) || Likeness(t, frame, h) < kAlike) continue;
                agreed_ = 0;
            }
            Found(t, h, inliers, out[c.target]);
        }
        KeepOnePictureInAPlace(out);
    }

private:
    // A target's candidate: where its search put it, on how many matches.
    struct Candidate {
        size_t target;
        cv::Matx33d searched;
        int matched;
        bool strict;  // aligned within the strict bound
    };

    void Found(Target& t, const cv::Matx33d& h, int inliers, Sighting& s) {
        t.toFrame = h;
        t.followed = true;
        t.agreed = agreed_;
        Report(t, inliers, s);
    }

    static std::vector<cv::Point2f> Outline(const cv::Matx33d& h, cv::Size size) {
        std::vector<cv::Point2f> q;
        for (const auto& p : Project(h, size)) q.emplace_back(float(p.x), float(p.y));
        return q;
    }

    // Whether a candidate lies over the most part of a strict find resting on more matches.
    bool LooksAlike(const Candidate& c) const {
        const auto a = Outline(c.searched, targets_[c.target].grey.size());
        for (const Candidate& other : candidates_) {
            if (!other.strict || other.matched <= c.matched) continue;
            const Target& o = targets_[other.target];
            const auto b = Outline(o.toFrame, o.grey.size());
            std::vector<cv::Point2f> both;
            const double common = cv::intersectConvexConvex(a, b, both);
            if (common >= kSamePlace * std::min(cv::contourArea(a), cv::contourArea(b))) return true;
        }
        return false;
    }

    // Two pictures cannot lie in one place: of two targets found over the most part of the
    // same stretch of frame (pictures drawn alike, as the guide's are), the one whose corners
    // agreed the better is kept.
    void KeepOnePictureInAPlace(std::vector<Sighting>& out) {
        auto outline = [](const Sighting& s) {
            std::vector<cv::Point2f> q;
            for (const auto& c : s.corners) q.emplace_back(float(c[0]), float(c[1]));
            return q;
        };
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t j = i + 1; j < out.size() && out[i].found; ++j) {
                if (!out[j].found) continue;
                const auto a = outline(out[i]), b = outline(out[j]);
                std::vector<cv::Point2f> both;
                const double common = cv::intersectConvexConvex(a, b, both);
                if (common < kSamePlace * std::min(cv::contourArea(a), cv::contourArea(b))) continue;
                const size_t worse = targets_[i].agreed >= targets_[j].agreed ? j : i;
                out[worse] = {};
                targets_[worse].followed = false;
            }
    }

    static void Report(const Target& t, int inliers, Sighting& s) {
        s.found = true;
        s.inliers = inliers;
        // From the picture's own pixels: scale down to working pixels first.
        const cv::Matx33d own = t.toFrame * cv::Matx33d(t.scale, 0, 0, 0, t.scale, 0, 0, 0, 1);
        for (int k = 0; k < 9; ++k) s.homography[k] = own.val[k] / own.val[8];
        const auto q = Project(own, t.own);
        for (int k = 0; k < 4; ++k) s.corners[k] = {q[k].x, q[k].y};
    }

    bool Search(const Target& t, const cv::Mat& frame, std::vector<Match>& matches, cv::Matx33d& h, int& matched) {
        if (int(matches.size()) < kMinMatches) return false;
        KeepConsistentTurns(matches, keys_, t.angles);
        if (int(matches.size()) < kMinMatches) return false;
        std::vector<cv::Point2f> from, to;
        for (const Match& m : matches) {
            from.push_back(t.keyPoints[size_t(m.row)]);
            to.push_back(keys_[size_t(m.query)].pt);
        }
        std::vector<uint8_t> mask;
        // USAC rather than plain RANSAC: most targets searched for are not in the frame, and on
        // their few wrong matches plain RANSAC runs every one of its iterations. Its fast
        // variant, whose local optimisation is shorter: every candidate is aligned afterwards.
        cv::Mat found = cv::findHomography(from, to, cv::USAC_FAST, 5.0, mask, 1000, 0.995);
        if (found.empty() || (matched = cv::countNonZero(mask)) < kMinInliers) return false;
        h = cv::Matx33d(found);
        return Plausible(h, t.grey.size(), frame.size());
    }

    // A picture seen small is aligned twice when followed: the second pass starts from
    // where the first put it, so its corners are followed without the last frame's motion
    // and the distortion it brings into their windows. Its pose hangs on hundredths of a
    // pixel (its tilt shows only as a difference of a fraction of a pixel between its
    // sides), and its passes are cheap.
    static int FollowPasses(const Target& t) { return Seen(t) < kSmallSeen ? 2 : 1; }

    // How large the picture is seen where it was last put: the square root of its area in
    // the frame, pixels.
    static double Seen(const Target& t) { return std::sqrt(Area(Project(t.toFrame, t.grey.size()))); }

    // The last step for a followed picture seen small: h (working pixels to frame pixels)
    // corrected by every pixel of the picture in view rather than by its corners. The
    // picture is drawn into the part of the frame around it as the frame samples it (each
    // frame pixel the picture's value at the point it shows, with no smoothing), and h is
    // moved, with a gain and an offset of brightness, until the drawing and the frame differ
    // least (Gauss-Newton; the drawing's change as h moves comes from the picture's own
    // gradient at the points drawn). Its tilt rests on hundredths of a pixel between its
    // sides, while the coarse sampling of a picture several times larger than it is seen
    // leaves a corner followed by optical flow a tenth of a pixel or more off: drawn
    // sampled the same way, that error is in the drawing too. h is kept when the correction
    // has not settled after kRefinePasses, would move a corner by more than kMaxRefineMove,
    // or the outcome is not a picture a camera sees.
    void Refine(const Target& t, const cv::Mat& frame, cv::Matx33d& h) {
        const auto start = Project(h, t.grey.size());
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const auto& p : start) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        const cv::Rect around = cv::Rect(cv::Point(int(std::floor(x0)) - kRefineMargin, int(std::floor(y0)) - kRefineMargin),
                                         cv::Point(int(std::ceil(x1)) + kRefineMargin, int(std::ceil(y1)) + kRefineMargin)) &
                                cv::Rect(0, 0, frame.cols, frame.rows);
        if (around.width < 16 || around.height < 16) return;
        // The pixels that show the picture, away from its edge, where the frame blends it
        // with what lies around it. (Every corner lies in front of the camera: the outline is
        // the corners' quadrangle, which filling clips to the part.)
        cv::Point outline[4];
        for (int k = 0; k < 4; ++k)
            outline[k] = cv::Point(cvRound((start[size_t(k)].x - around.x) * 16), cvRound((start[size_t(k)].y - around.y) * 16));
        refineMask_.create(around.size(), CV_8UC1);
        refineMask_.setTo(0);
        cv::fillConvexPoly(refineMask_, outline, 4, cv::Scalar(255), cv::LINE_8, 4);
        cv::erode(refineMask_, refineMask_, cv::Mat(), cv::Point(-1, -1), kRefineInset);
        // At most about kRefinePixels of them, on diagonal lines every `every` pixels.
        const int every = std::max(1, int(std::ceil(double(cv::countNonZero(refineMask_)) / kRefinePixels)));
        refinePixels_.clear();
        for (int y = 0; y < refineMask_.rows; ++y) {
            const uint8_t* m = refineMask_.ptr<uint8_t>(y);
            // x from the first of the row's diagonals on, a diagonal every `every` pixels.
            for (int x = (every - y % every) % every; x < refineMask_.cols; x += every)
                if (m[x]) refinePixels_.emplace_back(x, y);
        }
        const int n = int(refinePixels_.size());
        if (n < 256) return;
        const cv::Mat part = frame(around);
        refineSeen_.resize(size_t(n));
        for (int i = 0; i < n; ++i) refineSeen_[size_t(i)] = part.at<uint8_t>(refinePixels_[size_t(i)]);
        // Frame pixels of the part are taken about its centre, so that the homography's
        // corrections are of like size.
        const double cu = around.width / 2.0, cv0 = around.height / 2.0;
        const cv::Matx33d centre(1, 0, cu, 0, 1, cv0, 0, 0, 1), uncentre(1, 0, -cu, 0, 1, -cv0, 0, 0, 1);
        cv::Matx33d hc = cv::Matx33d(1, 0, -around.x, 0, 1, -around.y, 0, 0, 1) * h;  // working pixels to the part's
        double last = HUGE_VAL;  // how far the last pass moved a corner
        for (int pass = 0; pass < kRefinePasses; ++pass) {
            const cv::Matx33d back = hc.inv();
            // The normal equations of the least squares below, summed a block of pixels at a
            // time, while the block's columns are still in the nearest cache: each sum in
            // four parts, the pixels in turn to each (one alone waits on each addition in
            // turn), the parts added at the end, a last pixel or three to the first.
            double pairs[kRefinePairs][4] = {}, toSeen[kRefineParams][4] = {};
            for (int first = 0; first < n; first += kRefineBlock) {
                const int count = std::min(kRefineBlock, n - first);
                for (int j = 0; j < count; ++j) {
                    const int i = first + j;
                    const cv::Point q = refinePixels_[size_t(i)];
                    // The point of the picture the pixel shows, and there the picture and its
                    // gradient (bilinear, as the frame is drawn).
                    const double u = q.x, v = q.y;
                    const double w = 1 / (back(2, 0) * u + back(2, 1) * v + back(2, 2));
                    const double px = (back(0, 0) * u + back(0, 1) * v + back(0, 2)) * w;
                    const double py = (back(1, 0) * u + back(1, 1) * v + back(1, 2)) * w;
                    const cv::Vec3d d = Bilinear(t.sharp, px, py);
                    // The frame gradient of the picture drawn: its own, through the local
                    // derivative of the map from the part's pixels back to the picture's.
                    const double pxu = (back(0, 0) - px * back(2, 0)) * w, pxv = (back(0, 1) - px * back(2, 1)) * w;
                    const double pyu = (back(1, 0) - py * back(2, 0)) * w, pyv = (back(1, 1) - py * back(2, 1)) * w;
                    const double gu = d[1] * pxu + d[2] * pyu, gv = d[1] * pxv + d[2] * pyv;
                    // The drawing's change as the part's pixels move by the correction
                    // (1 + a, b, c; d, 1 + e, f; g, k, 1) about the centre: it moves by minus the
                    // gradient times each pixel's displacement.
                    const double x = u - cu, y = v - cv0, sum = gu * x + gv * y;
                    auto& c = refineBlock_;
                    c[0][j] = -gu * x, c[1][j] = -gu * y, c[2][j] = -gu;
                    c[3][j] = -gv * x, c[4][j] = -gv * y, c[5][j] = -gv;
                    c[6][j] = sum * x, c[7][j] = sum * y, c[8][j] = d[0];
                    c[9][j] = 1;
                }
                const double* seen = refineSeen_.data() + first;
                const int whole = count & ~3;
                const auto& c = refineBlock_;
                for (int ia = 0, pair = 0; ia < kRefineParams; ++ia) {
                    const double* ca = c[size_t(ia)].data();
                    for (int j = 0; j < whole; j += 4)
                        for (int l = 0; l < 4; ++l) toSeen[ia][l] += ca[j + l] * seen[j + l];
                    for (int ib = ia; ib < kRefineParams; ++ib, ++pair) {
                        const double* cb = c[size_t(ib)].data();
                        for (int j = 0; j < whole; j += 4)
                            for (int l = 0; l < 4; ++l) pairs[pair][l] += ca[j + l] * cb[j + l];
                    }
                }
                for (int j = whole; j < count; ++j)  // only in the last block
                    for (int ia = 0, pair = 0; ia < kRefineParams; ++ia) {
                        toSeen[ia][0] += c[size_t(ia)][size_t(j)] * seen[j];
                        for (int ib = ia; ib < kRefineParams; ++ib, ++pair)
                            pairs[pair][0] += c[size_t(ia)][size_t(j)] * c[size_t(ib)][size_t(j)];
                    }
            }
            // The frame as gain * (drawing + its change) + offset: the normal equations of the
            // least squares for gain * correction, gain and offset.
            cv::Matx<double, kRefineParams, kRefineParams> normal;
            cv::Matx<double, kRefineParams, 1> rhs;
            auto total = [](const double (&part)[4]) { return (part[0] + part[1]) + (part[2] + part[3]); };
            for (int ia = 0, pair = 0; ia < kRefineParams; ++ia) {
                rhs(ia) = total(toSeen[ia]);
                for (int ib = ia; ib < kRefineParams; ++ib, ++pair) normal(ia, ib) = normal(ib, ia) = total(pairs[pair]);
            }
            cv::Matx<double, kRefineParams, 1> x;
            if (!cv::solve(normal, rhs, x, cv::DECOMP_CHOLESKY)) return;
            const double gain = x(8);
            if (!(std::abs(gain) > 1e-3)) return;
            cv::Matx33d step(1, 0, 0, 0, 1, 0, 0, 0, 1);
            for (int k = 0; k < 8; ++k) step.val[k] += x(k) / gain;
            if (!cv::checkRange(cv::Mat(step))) return;
            const cv::Matx33d moved = centre * step * uncentre * hc;
            const auto a = Project(hc, t.grey.size()), b = Project(moved, t.grey.size());
            hc = moved * (1.0 / moved(2, 2));
            double largest = 0;
            for (int k = 0; k < 4; ++k) largest = std::max(largest, cv::norm(a[size_t(k)] - b[size_t(k)]));
            last = largest;
            if (largest < kRefineDone) break;
        }
        if (!(last < kRefineSettled)) return;
        cv::Matx33d refined = cv::Matx33d(1, 0, around.x, 0, 1, around.y, 0, 0, 1) * hc;
        refined *= 1.0 / refined(2, 2);
        const auto after = Project(refined, t.grey.size());
        for (int k = 0; k < 4; ++k)
            if (cv::norm(after[size_t(k)] - start[size_t(k)]) > kMaxRefineMove) return;
        if (!Plausible(refined, t.grey.size(), frame.size())) return;
        h = refined;
    }

    // The copy of the picture nearest the size at which h shows it.
    static int LevelFor(const Target& t, const cv::Matx33d& h) {
        const double seen = std::sqrt(Area(Project(h, t.grey.size())) / t.grey.size().area());
        return std::clamp(int(std::lround(std::log2(1 / std::max(seen, 1e-3)))), 0, int(t.levels.size()) - 1);
    }

    // The frame warped into the space of picture copy l by hl (that copy's pixels to frame
    // pixels), into warped_, and the part of the copy in view, shrunk by `inset` pixels, into
    // inView_. False when too little of it is in view.
    bool WarpIn(const Level& level, const cv::Mat& frame, const cv::Matx33d& hl, int inset) {
        cv::warpPerspective(frame, warped_, hl, level.grey.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                            cv::Scalar(0));
        const std::vector<cv::Point> outline = InFrame(hl, level.grey.size(), frame.size());
        if (outline.size() < 3) return false;
        inView_.create(level.grey.size(), CV_8UC1);
        inView_.setTo(0);
        cv::fillConvexPoly(inView_, outline, cv::Scalar(255));
        cv::erode(inView_, inView_, cv::Mat(), cv::Point(-1, -1), inset);
        return cv::countNonZero(inView_) >= 256;
    }

    // How alike the picture and the frame are where h puts the picture: the frame warped into
    // the space of the picture's copy nearest its size, both passed through the same band of
    // detail (fine enough to tell pictures apart, coarse enough that blur, noise and a slope
    // of light count little), and their normalised cross-correlation over the part of the
    // picture in view. Near 1 for the picture, near 0 for anything else.
    double Likeness(const Target& t, const cv::Mat& frame, const cv::Matx33d& h) {
        if (!Plausible(h, t.grey.size(), frame.size())) return 0;
        const int l = LevelFor(t, h);
        const Level& level = t.levels[size_t(l)];
        const double f = double(1 << l);
        // Away from the edge of what is in view, where the band mixes in what lies outside.
        if (!WarpIn(level, frame, h * cv::Matx33d(f, 0, 0, 0, f, 0, 0, 0, 1), int(std::ceil(2 * kBandWide)))) return 0;
        Band(warped_, band_);
        cv::Scalar ma, sa, mb, sb;
        cv::meanStdDev(band_, ma, sa, inView_);
        cv::meanStdDev(level.band, mb, sb, inView_);
        if (sa[0] < 1e-3 || sb[0] < 1e-3) return 0;
        double sum = 0;
        long n = 0;
        for (int y = 0; y < band_.rows; ++y) {
            const float *a = band_.ptr<float>(y), *b = level.band.ptr<float>(y);
            const uint8_t* m = inView_.ptr<uint8_t>(y);
            for (int x = 0; x < band_.cols; ++x)
                if (m[x]) {
                    sum += (a[x] - ma[0]) * (b[x] - mb[0]);
                    ++n;
                }
        }
        return sum / double(n) / (sa[0] * sb[0]);
    }

    // Aligns the picture to the frame starting from h (working pixels to frame pixels): the
    // frame is warped into the space of the picture's copy nearest its size in the frame,
    // brought to the picture's brightness and contrast, and the picture's corners followed
    // into it; the homography those agree on corrects h. False when too few of the corners
    // in view agree (within 1.5 pixels at the last pass, 4 before it and, `loose`, at every
    // pass).
    bool Align(const Target& t, const cv::Mat& frame, cv::Matx33d& h, int passes, bool soft, int& inliers, bool loose = false) {
        for (int pass = 0; pass < passes; ++pass) {
            if (!Plausible(h, t.grey.size(), frame.size())) return false;
            const int l = LevelFor(t, h);
            const Level& level = t.levels[l];
            const double f = double(1 << l);
            const cv::Matx33d down(f, 0, 0, 0, f, 0, 0, 0, 1), up(1 / f, 0, 0, 0, 1 / f, 0, 0, 0, 1);
            const cv::Matx33d hl = h * down;  // level pixels to frame pixels
            cv::warpPerspective(frame, warped_, hl, level.grey.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                                cv::BORDER_CONSTANT, cv::Scalar(0));
            // The part of the picture that the frame shows.
            const std::vector<cv::Point> outline = InFrame(hl, level.grey.size(), frame.size());
            if (outline.size() < 3) return false;
            inView_.create(level.grey.size(), CV_8UC1);
            inView_.setTo(0);
            cv::fillConvexPoly(inView_, outline, cv::Scalar(255));
            cv::erode(inView_, inView_, cv::Mat(), cv::Point(-1, -1), 2);

            from_.clear();
            for (const auto& p : level.corners)
                if (inView_.at<uint8_t>(cvRound(p.y), cvRound(p.x))) from_.push_back(p);
            if (int(from_.size()) < kMinAligned) return false;

            cv::Scalar mean, sdev;
            cv::meanStdDev(warped_, mean, sdev, inView_);
            if (sdev[0] < 1) return false;
            const double a = level.sdev[0] / sdev[0];
            warped_.convertTo(warped_, CV_8U, a, level.mean[0] - a * mean[0]);

            if (soft) cv::GaussianBlur(warped_, warped_, cv::Size(), kSoft);
            // After a pass the corners lie within a few pixels: two levels follow them as well.
            // A search's homography is off by some pixels, less than three levels can follow.
            cv::calcOpticalFlowPyrLK(soft ? level.softPyramid : level.pyramid, warped_, from_, to_, status_, error_, kWindow,
                                     pass > 0 ? 1 : passes > 1 ? 2 : kLevels, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
            a0_.clear();
            a1_.clear();
            for (size_t k = 0; k < from_.size(); ++k)
                if (status_[k]) {
                    a0_.push_back(from_[k]);
                    a1_.push_back(to_[k]);
                }
            if (int(a0_.size()) < kMinAligned) return false;
            // Before the last pass, a homography from a search may still be some pixels off
            // away from the matches it was fitted to: the corners there follow only roughly,
            // and are let agree more loosely.
            const bool last = pass + 1 == passes && !loose;
            // Before the last pass, USAC: a candidate that is not the picture fails there, and on
            // its corners plain RANSAC runs every one of its iterations.
            cv::Mat c = cv::findHomography(a0_, a1_, last ? cv::RANSAC : cv::USAC_DEFAULT, last ? 1.5 : 4.0, mask_, 500, 0.995);
            if (c.empty()) return false;
            inliers = cv::countNonZero(mask_);
            if (inliers < kMinAligned || inliers < (last ? kMinAlignedShare : kMinAlignedShare / 2) * double(from_.size())) return false;
            h = hl * cv::Matx33d(c) * up;
            h *= 1.0 / h(2, 2);
            agreed_ = double(inliers) / double(from_.size());
        }
        return Plausible(h, t.grey.size(), frame.size());
    }

    cv::Ptr<cv::ORB> orbTarget_, orbFrame_, orbView_;
    std::vector<Target> targets_;
    HammingIndex index_;
    std::vector<cv::KeyPoint> keys_;
    cv::Mat descriptors_;
    std::vector<std::vector<Match>> matches_;
    std::vector<Candidate> candidates_;
    bool searchAll_ = true;
    double agreed_ = 0;  // of the last alignment's last pass
    size_t next_ = 0;  // the first target the next frame's turn may search
    // Scratch, kept between frames.
    cv::Mat warped_, inView_, band_;
    cv::Mat refineMask_;
    std::vector<cv::Point> refinePixels_;
    std::vector<double> refineSeen_;
    std::array<std::array<double, kRefineBlock>, kRefineParams> refineBlock_;  // a block's pixels' columns
    std::vector<cv::Point2f> from_, to_;
    std::vector<uint8_t> status_;
    std::vector<float> error_;
    std::vector<cv::Point2f> a0_, a1_;
    std::vector<uint8_t> mask_;
};

class OpenCvModule final : public Module {
public:
    std::unique_ptr<Tracker> MakeTracker() override { return std::make_unique<OpenCvTracker>(); }

    bool Decode(std::span<const uint8_t> bytes, Image& out, std::string& why) override {
        try {
            const cv::Mat raw(1, int(bytes.size()), CV_8UC1, const_cast<uint8_t*>(bytes.data()));
            cv::Mat m = cv::imdecode(raw, cv::IMREAD_COLOR);
            if (m.empty()) {
                why = "the picture is damaged or of a kind that cannot be read";
                return false;
            }
            cv::cvtColor(m, m, cv::COLOR_BGR2RGB);
            out.width = m.cols;
            out.height = m.rows;
            out.channels = 3;
            out.pixels.assign(m.data, m.data + m.total() * 3);
            return true;
        } catch (const cv::Exception& e) {
            why = "the picture cannot be decoded: " + e.msg;
            return false;
        }
    }

    bool SolvePose(const std::array<Point, 4>& corners, double width, double height, const Intrinsics& camera,
                   Pose& out) override {
        if (!(width > 0) || !(height > 0) || !(camera.fx > 0) || !(camera.fy > 0)) return false;
        const double w = width / 2, hh = height / 2;
        const std::vector<cv::Point3d> object{{-w, -hh, 0}, {w, -hh, 0}, {w, hh, 0}, {-w, hh, 0}};
        std::vector<cv::Point2d> image;
        for (const auto& c : corners) image.emplace_back(c[0], c[1]);
        const cv::Matx33d k(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
        // IPPE's two poses (a small or far picture seen nearly face on fits both nearly as
        // well) are closed forms from the homography's derivative at the picture's centre,
        // not fits: each is refined to reproject the four corners best (Levenberg-Marquardt),
        // and the one that then reprojects them best is kept.
        cv::Mat rvec, tvec;
        try {
            std::vector<cv::Mat> rvecs, tvecs;
            if (cv::solvePnPGeneric(object, image, k, cv::noArray(), rvecs, tvecs, false, cv::SOLVEPNP_IPPE) == 0) return false;
            double best = 1e300;
            std::vector<cv::Point2d> back;
            for (size_t i = 0; i < rvecs.size(); ++i) {
                cv::solvePnPRefineLM(object, image, k, cv::noArray(), rvecs[i], tvecs[i],
                                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 1e-12));
                if (!(tvecs[i].at<double>(2) > 0)) continue;
                cv::projectPoints(object, rvecs[i], tvecs[i], k, cv::noArray(), back);
                double error = 0;
                for (size_t c = 0; c < back.size(); ++c) error += cv::norm(back[c] - image[c]);
                if (error < best) best = error, rvec = rvecs[i], tvec = tvecs[i];
            }
        } catch (const cv::Exception&) {
            return false;
        }
        if (rvec.empty() || !cv::checkRange(rvec) || !cv::checkRange(tvec)) return false;
        cv::Matx33d r;
        cv::Rodrigues(rvec, r);
        out.position = {tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)};
        // The rotation matrix as a unit quaternion.
        const double tr = r(0, 0) + r(1, 1) + r(2, 2);
        double x, y, z, qw;
        if (tr > 0) {
            const double s = std::sqrt(tr + 1) * 2;
            qw = s / 4;
            x = (r(2, 1) - r(1, 2)) / s;
            y = (r(0, 2) - r(2, 0)) / s;
            z = (r(1, 0) - r(0, 1)) / s;
        } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
            const double s = std::sqrt(1 + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
            qw = (r(2, 1) - r(1, 2)) / s;
            x = s / 4;
            y = (r(0, 1) + r(1, 0)) / s;
            z = (r(0, 2) + r(2, 0)) / s;
        } else if (r(1, 1) > r(2, 2)) {
            const double s = std::sqrt(1 + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
            qw = (r(0, 2) - r(2, 0)) / s;
            x = (r(0, 1) + r(1, 0)) / s;
            y = s / 4;
            z = (r(1, 2) + r(2, 1)) / s;
        } else {
            const double s = std::sqrt(1 + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
            qw = (r(1, 0) - r(0, 1)) / s;
            x = (r(0, 2) + r(2, 0)) / s;
            y = (r(1, 2) + r(2, 1)) / s;
            z = s / 4;
        }
        if (qw < 0) x = -x, y = -y, z = -z, qw = -qw;
        out.rotation = {x, y, z, qw};
        return true;
    }
};

}  // namespace
}  // namespace retablo::vision

extern "C" RETABLO_MODULE_EXPORT retablo::vision::Module* retablo_vision_module(int version) {
    if (version != retablo::vision::kVersion) return nullptr;
    static retablo::vision::OpenCvModule module;
    return &module;
}
