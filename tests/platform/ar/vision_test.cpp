// The image tracker's module on frames made here: a shipped target picture warped by a
// known homography onto a cluttered background, then found, followed and lost.
#include "tests/CaseName.h"
#include "tests/platform/ar/WarpedFrames.h"

#include <gmock/gmock.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace retablo::vision {
namespace {

using ::testing::HasSubstr;
using namespace retablo::testing::frames;
namespace fs = std::filesystem;

// Warps target pictures onto clutter by a known homography, runs the tracker on the result and
// measures the found corners against the truth; pose solving and picture reading are tested on
// made-up input too. Targets are added in the order given, and a tracker reports its sightings by
// that index. A refused picture throws, since a gtest ASSERT cannot leave a function that returns
// a value.
std::unique_ptr<Tracker> TrackerOf(std::initializer_list<const char*> names) {
    auto t = Vision().MakeTracker();
    std::string why;
    for (const char* n : names)
        if (!t->AddTarget(Picture(n), why)) throw std::runtime_error(std::string(n) + ": " + why);
    return t;
}

struct Placed {
    const char* name;
    // In frame pixels; scale is relative to the picture's own size, and turn and tilt are in
    // degrees.
    cv::Point2d centre;
    double scale, turn, tilt;
};

class FoundWhereItIs : public ::testing::TestWithParam<Placed> {};

// Frontal, turned, tilted, small, large and partly out of the frame.
INSTANTIATE_TEST_SUITE_P(
    Placements, FoundWhereItIs,
    ::testing::Values(Placed{"frontal", {320, 240}, 0.7, 0, 0}, Placed{"upside_down", {300, 250}, 0.6, 180, 0},
                      Placed{"turned_and_tilted", {330, 230}, 0.7, 35, 50}, Placed{"small", {200, 150}, 0.3, -20, 20},
                      Placed{"large_and_cut", {400, 300}, 1.6, 10, 10},
                      Placed{"steep_and_turned", {320, 240}, 0.8, 45, 58}),
    testing::ByName());

TEST_P(FoundWhereItIs, CornersWithinAPixelAndAHalf) {
    const Placed& p = GetParam();
    const Image picture = Picture("oseo");
    // Maps picture pixels to frame pixels. It both draws the picture and serves as the truth for
    // the corner error.
    const cv::Matx33d h = Placement({picture.width, picture.height}, p.centre, p.scale, p.turn, p.tilt);
    // The picture shown is the second target, so a tracker that mixes up its targets or their
    // order fails.
    auto tracker = TrackerOf({"respiratorio", "oseo"});
    std::vector<Sighting> out;
    tracker->Process(FromMat(Warp(picture, h, Clutter(7))), out);
    // There is an entry for every target, found or not, so indices stay in step with the order of
    // adding.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].found) << "another target's picture is not this one";
    ASSERT_TRUE(out[1].found);
    // On a tracker's first frame there is no earlier position to follow, so the find must come
    // from a search.
    EXPECT_FALSE(out[1].followed);
    EXPECT_LT(CornerError(out[1], h, {picture.width, picture.height}), 1.5);
    EXPECT_GE(out[1].inliers, 20);
}

// A card 9 cm wide on a wall forty centimetres away covers a hundred pixels of the frame,
// smaller than the picture's coarsest level of features.
TEST(Tracker, FindsACardSeenSmall) {
    const Image card = Picture("namecard");
    auto tracker = TrackerOf({"respiratorio", "namecard"});
    cv::Mat wall(480, 640, CV_8UC3, cv::Scalar(110, 104, 98));
    cv::Mat grain(wall.size(), CV_8UC3);
    cv::RNG(3).fill(grain, cv::RNG::NORMAL, 0, 6);
    wall += grain;
    cv::GaussianBlur(wall, wall, cv::Size(), 1.5);
    struct Case {
        cv::Point2d centre;
        double scale, turn, tilt;
    };
    for (const Case& c : {Case{{300, 260}, 0.2, 10, 10}, Case{{320, 240}, 0.22, 0, 0}, Case{{200, 200}, 0.2, 60, 0},
                          Case{{250, 300}, 0.21, 25, 20}, Case{{400, 200}, 0.24, -10, 35}}) {
        const cv::Matx33d h = Placement({card.width, card.height}, c.centre, c.scale, c.turn, c.tilt);
        std::vector<Sighting> out;
        tracker->Forget();
        tracker->Process(FromMat(Warp(card, h, wall)), out);
        EXPECT_FALSE(out[0].found) << "scale " << c.scale;
        ASSERT_TRUE(out[1].found) << "scale " << c.scale << ", turned " << c.turn << ", tilted " << c.tilt;
        EXPECT_LT(CornerError(out[1], h, {card.width, card.height}), 1.5) << "scale " << c.scale;
    }
    // Then followed as the phone moves, every frame, as closely as when found.
    std::vector<Sighting> out;
    tracker->Forget();
    for (int i = 0; i < 5; ++i) {
        const cv::Matx33d h = Placement({card.width, card.height}, {300.0 + 3 * i, 260.0 - 2 * i}, 0.2 + 0.004 * i, 10 + i, 10 + 2 * i);
        tracker->Process(FromMat(Warp(card, h, wall)), out);
        ASSERT_TRUE(out[1].found) << "frame " << i;
        EXPECT_EQ(out[1].followed, i > 0) << "frame " << i;
        EXPECT_LT(CornerError(out[1], h, {card.width, card.height}), 0.5) << "frame " << i;
    }
}

// A card 88 mm wide held half a metre away, drawn as the frame samples it (a picture six
// times larger warped down with no smoothing, so every edge is aliased), moving slowly: its
// tilt rests on hundredths of a pixel between its sides, and its corners followed alone are
// a tenth of a pixel or more off (two degrees). Followed, the pose its corners give stays
// within half a degree and a centimetre of the pose the true corners give, in every frame.
TEST(Tracker, FollowsASmallCardCloselyEnoughForItsPose) {
    const Image card = Picture("namecard");
    const Intrinsics k = DefaultIntrinsics(640, 480);
    const double w = 0.088, hm = w * card.height / card.width;
    // Frame pixels per picture pixel at half a metre.
    const double scale = w / card.width * k.fy / 0.5;
    cv::Mat wall(480, 640, CV_8UC3, cv::Scalar(110, 104, 98));
    cv::Mat grain(wall.size(), CV_8UC3);
    cv::RNG(5).fill(grain, cv::RNG::NORMAL, 0, 6);
    wall += grain;
    cv::GaussianBlur(wall, wall, cv::Size(), 1.5);
    auto corners = [&](const cv::Matx33d& h) {
        std::array<Point, 4> c;
        const cv::Point2d own[4] = {{0, 0}, {double(card.width), 0}, {double(card.width), double(card.height)}, {0, double(card.height)}};
        for (int i = 0; i < 4; ++i) {
            const cv::Vec3d p = h * cv::Vec3d(own[i].x, own[i].y, 1);
            c[size_t(i)] = {p[0] / p[2], p[1] / p[2]};
        }
        return c;
    };
    auto angle = [](const Pose& a, const Pose& b) {
        double dot = 0;
        for (int i = 0; i < 4; ++i) dot += a.rotation[size_t(i)] * b.rotation[size_t(i)];
        return 2 * std::acos(std::min(1.0, std::abs(dot))) * 180 / CV_PI;
    };
    // Face on and turned, and tilted away about its long axis.
    struct Case {
        const char* name;
        double turn, tilt;
    };
    for (const Case& c : {Case{"face_on", 5, 0}, Case{"tilted", -10, 25}}) {
        auto tracker = TrackerOf({"namecard"});
        std::vector<Sighting> out;
        double worstDeg = 0, worstCm = 0;
        for (int i = 0; i < 12; ++i) {
            const cv::Matx33d h = Placement({card.width, card.height}, {300.0 + 2.5 * i, 250.0 - 1.5 * i},
                                            scale * (1 + 0.01 * i), c.turn + 0.7 * i, c.tilt + 0.6 * i);
            cv::Mat frame = Warp(card, h, wall);
            cv::Mat noise(frame.size(), CV_16SC3);
            cv::RNG(100 + unsigned(i)).fill(noise, cv::RNG::NORMAL, 0, 2);
            frame.convertTo(frame, CV_16SC3);
            frame += noise;
            frame.convertTo(frame, CV_8UC3);
            tracker->Process(FromMat(frame), out);
            ASSERT_TRUE(out[0].found) << c.name << ", frame " << i;
            if (!out[0].followed) continue;
            Pose found, truth;
            ASSERT_TRUE(Vision().SolvePose(out[0].corners, w, hm, k, found));
            ASSERT_TRUE(Vision().SolvePose(corners(h), w, hm, k, truth));
            worstDeg = std::max(worstDeg, angle(found, truth));
            worstCm = std::max(worstCm, 100 * std::hypot(found.position[0] - truth.position[0], found.position[1] - truth.position[1],
                                                         found.position[2] - truth.position[2]));
        }
        EXPECT_TRUE(out[0].followed) << c.name;
        EXPECT_LT(worstDeg, 0.5) << c.name;
        EXPECT_LT(worstCm, 1.0) << c.name;
    }
}

// A photograph of soft detail seen steep and out of focus is found; a picture that shares
// only its outline and its kind of detail, in the same place, is not.
TEST(Tracker, FindsASoftPhotographSeenSteepAndBlurredButNotOneLikeIt) {
    auto softPicture = [](unsigned seed) {
        cv::Mat noise(360, 480, CV_32F);
        cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 1);
        cv::GaussianBlur(noise, noise, cv::Size(), 4);
        cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
        cv::Mat grey, colour;
        noise.convertTo(grey, CV_8U);
        cv::cvtColor(grey, colour, cv::COLOR_GRAY2RGB);
        return FromMat(colour);
    };
    const Image photo = softPicture(1), other = softPicture(2);
    auto tracker = Vision().MakeTracker();
    std::string why;
    ASSERT_TRUE(tracker->AddTarget(photo, why)) << why;
    const cv::Matx33d h = Placement({photo.width, photo.height}, {320, 240}, 1.0, 30, 56);
    cv::Mat frame = Warp(photo, h, Clutter(13));
    cv::GaussianBlur(frame, frame, cv::Size(), 2.0);
    std::vector<Sighting> out;
    tracker->Process(FromMat(frame), out);
    ASSERT_TRUE(out[0].found);
    EXPECT_LT(CornerError(out[0], h, {photo.width, photo.height}), 4.0);
    cv::Mat elsewhere = Warp(other, h, Clutter(13));
    cv::GaussianBlur(elsewhere, elsewhere, cv::Size(), 2.0);
    tracker->Forget();
    tracker->Process(FromMat(elsewhere), out);
    EXPECT_FALSE(out[0].found);
}

TEST(Tracker, FollowsAFoundTargetAndSearchesAgainOnceItIsLost) {
    const Image picture = Picture("namecard");
    auto tracker = TrackerOf({"namecard"});
    const cv::Mat background = Clutter(3);
    std::vector<Sighting> out;
    // Moving a little each frame: found by a search, then followed.
    for (int i = 0; i < 4; ++i) {
        // Each step moves the picture 6 pixels right and 3 up and turns it by 5 degrees, little
        // enough to follow: the last frame has it at (318, 231), turned by 15.
        const cv::Matx33d h = Placement({picture.width, picture.height}, {300.0 + 6 * i, 240.0 - 3 * i}, 0.8, 5.0 * i, 20);
        tracker->Process(FromMat(Warp(picture, h, background)), out);
        ASSERT_TRUE(out[0].found) << "frame " << i;
        // Frame 0 has to search and the later ones must follow, so a silent fall back to searching
        // fails here.
        EXPECT_EQ(out[0].followed, i > 0) << "frame " << i;
        EXPECT_LT(CornerError(out[0], h, {picture.width, picture.height}), 1.5) << "frame " << i;
    }
    // One frame without the picture is enough to lose it, and to make the tracker forget where it
    // was.
    tracker->Process(FromMat(background), out);
    EXPECT_FALSE(out[0].found);
    // Back somewhere else entirely: searched for, not followed from where it was.
    const cv::Matx33d h = Placement({picture.width, picture.height}, {200, 300}, 0.5, 90, 0);
    tracker->Process(FromMat(Warp(picture, h, background)), out);
    ASSERT_TRUE(out[0].found);
    // The position, size and turn all changed. Reporting this as followed would mean that the old
    // position outlived the loss.
    EXPECT_FALSE(out[0].followed);
    EXPECT_LT(CornerError(out[0], h, {picture.width, picture.height}), 1.5);
}

// Six targets: the first frame looks for all of them; after it, targets neither followed nor
// just lost are searched for a few a frame in turn, so one held up is found within three
// frames, and at once after Forget.
TEST(Tracker, SearchesTargetsInTurnAfterTheFirstFrame) {
    const Image picture = Picture("oseo");
    auto tracker = TrackerOf({"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso"});
    const cv::Mat background = Clutter(4);
    const Image shown = FromMat(Warp(picture, Placement({picture.width, picture.height}, {320, 240}, 0.6, 10, 0), background));
    std::vector<Sighting> out;
    tracker->Process(FromMat(background), out);
    int frames = 0;
    do {
        tracker->Process(shown, out);
        ++frames;
    } while (!out[2].found && frames < 6);
    EXPECT_TRUE(out[2].found);
    EXPECT_LE(frames, 3);
    tracker->Process(FromMat(background), out);
    tracker->Process(FromMat(background), out);
    tracker->Forget();
    tracker->Process(shown, out);
    EXPECT_TRUE(out[2].found) << "the first frame after Forget looks for every target";
}

TEST(Tracker, TellsTargetsApartInOneFrame) {
    const Image a = Picture("digestivo"), b = Picture("nervioso");
    auto tracker = TrackerOf({"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso"});
    const cv::Matx33d ha = Placement({a.width, a.height}, {170, 240}, 0.45, 0, 10);
    const cv::Matx33d hb = Placement({b.width, b.height}, {470, 240}, 0.45, -10, 0);
    // The inner Warp draws the first picture on the clutter, and the outer one draws the second
    // onto that result, so both are in one frame.
    const Image frame = FromMat(Warp(b, hb, Warp(a, ha, Clutter(11))));
    std::vector<Sighting> out;
    tracker->Process(frame, out);
    // The other four targets, all but indices 3 and 5, must stay unfound though two pictures like
    // them are in the frame.
    for (int i : {0, 1, 2, 4}) EXPECT_FALSE(out[i].found) << "target " << i;
    ASSERT_TRUE(out[3].found);
    ASSERT_TRUE(out[5].found);
    EXPECT_LT(CornerError(out[3], ha, {a.width, a.height}), 1.5);
    EXPECT_LT(CornerError(out[5], hb, {b.width, b.height}), 1.5);
}

// The guide's pictures are drawn alike: each, alone in a frame searched for all six, is found
// where it is, and none of the others in its place.
TEST(Tracker, FindsEachGuidePictureAndNotItsLookAlikes) {
    const char* const guide[] = {"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso"};
    auto tracker = TrackerOf({"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso"});
    std::vector<Sighting> out;
    for (size_t i = 0; i < 6; ++i) {
        const Image picture = Picture(guide[i]);
        const cv::Matx33d h = Placement({picture.width, picture.height}, {310 + 5.0 * i, 245}, 0.55, 12.0 * i - 30, 15);
        tracker->Forget();
        tracker->Process(FromMat(Warp(picture, h, Clutter(40 + unsigned(i)))), out);
        for (size_t k = 0; k < 6; ++k) {
            if (k == i) continue;
            EXPECT_FALSE(out[k].found) << guide[k] << " in a frame of " << guide[i];
        }
        ASSERT_TRUE(out[i].found) << guide[i];
        EXPECT_LT(CornerError(out[i], h, {picture.width, picture.height}), 1.5) << guide[i];
    }
}

// Seen steep about any axis in its plane, not only those its tilted views were learnt about:
// each picture turned in its own plane before the tilt, so the axis lies between those of the
// learnt views, is found where it is among the six, and none of its look-alikes in its place.
TEST(Tracker, FindsAGuidePictureSeenSteepAboutAnyAxisAndNotItsLookAlikes) {
    const char* const guide[] = {"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso"};
    auto tracker = TrackerOf({"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso"});
    struct Case {
        size_t picture;
        double axis, tilt, scale;
    };
    std::vector<Sighting> out;
    // Tilted 60 degrees and seen at some 190 x 130 pixels, 8 % of the frame: with one tilted
    // view learnt (about the picture's horizontal axis) none of these is found.
    for (const Case& c : {Case{0, 67.5, 60, 0.45}, Case{3, 112.5, 60, 0.45}, Case{4, 112.5, 60, 0.45}, Case{5, 67.5, 60, 0.45}}) {
        const Image picture = Picture(guide[c.picture]);
        const double a = c.axis * CV_PI / 180, cx = picture.width / 2.0, cy = picture.height / 2.0;
        const cv::Matx33d spin(std::cos(a), -std::sin(a), cx - std::cos(a) * cx + std::sin(a) * cy, std::sin(a), std::cos(a),
                               cy - std::sin(a) * cx - std::cos(a) * cy, 0, 0, 1);
        const cv::Matx33d h = Placement({picture.width, picture.height}, {320, 240}, c.scale, 0, c.tilt) * spin;
        tracker->Forget();
        tracker->Process(FromMat(Warp(picture, h, Clutter(60 + unsigned(c.picture)))), out);
        for (size_t k = 0; k < 6; ++k) {
            if (k == c.picture) continue;
            EXPECT_FALSE(out[k].found) << guide[k] << " in a frame of " << guide[c.picture];
        }
        ASSERT_TRUE(out[c.picture].found) << guide[c.picture] << " tilted " << c.tilt << " about " << c.axis;
        EXPECT_LT(CornerError(out[c.picture], h, {picture.width, picture.height}), 1.5) << guide[c.picture];
    }
}

TEST(Tracker, FindsNothingInClutterOrInAnotherLikePicture) {
    auto tracker = TrackerOf({"respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso", "namecard"});
    std::vector<Sighting> out;
    // Ten different backgrounds, as a false find may depend on one chance arrangement of the
    // clutter.
    for (unsigned seed = 20; seed < 30; ++seed) {
        tracker->Process(FromMat(Clutter(seed)), out);
        for (const auto& s : out) EXPECT_FALSE(s.found) << "seed " << seed;
    }
    // A picture drawn the same way as the targets but not one of them.
    const Image wide = Picture("wide");
    tracker->Process(FromMat(Warp(wide, Placement({wide.width, wide.height}, {320, 240}, 1, 0, 0), Clutter(1))), out);
    for (const auto& s : out) EXPECT_FALSE(s.found);
}

TEST(Tracker, RefusesAPictureWithoutTexture) {
    auto tracker = Vision().MakeTracker();
    std::string why;
    cv::Mat flat(300, 400, CV_8UC3, cv::Scalar(200, 200, 200));
    // A single plain rectangle offers four corners and little else to match.
    cv::rectangle(flat, cv::Rect(100, 100, 200, 100), cv::Scalar(40, 40, 40), cv::FILLED);
    EXPECT_FALSE(tracker->AddTarget(FromMat(flat), why));
    EXPECT_THAT(why, HasSubstr("too little texture"));
    EXPECT_FALSE(tracker->AddTarget(FromMat(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0))), why));
    EXPECT_THAT(why, HasSubstr("too small"));
    // Refused pictures take no index, so targets added afterwards are still numbered without gaps.
    EXPECT_EQ(tracker->targetCount(), 0);
}

// The pose of a picture that a camera sees from a known pose, from the corners it shows.
TEST(Pose, FromCornersAndPrintedSize) {
    const Intrinsics k = DefaultIntrinsics(640, 480);
    // The printed size sets the scale of the result: the position comes back in the same unit as
    // the width and height.
    const double w = 0.21, h = 0.297;
    struct Case {
        cv::Vec3d rvec, t;
    };
    // A frontal view, one turned about all three axes, and one turned by 3 radians, near half a
    // turn, where the quaternion's last part is small: cos 1.5 is about 0.07.
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 0.5}}, Case{{0.6, -0.3, 0.2}, {0.05, -0.03, 0.6}}, Case{{0, 0, 3.0}, {0, 0.02, 0.4}}}) {
        cv::Matx33d r;
        cv::Rodrigues(c.rvec, r);
        std::array<Point, 4> corners;
        // The origin is the picture's centre, and the corners go round from the one at least x and
        // y. SolvePose takes them in this order; another start would come out as a turned picture.
        const cv::Vec3d local[4] = {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
        for (int i = 0; i < 4; ++i) {
            const cv::Vec3d p = r * local[i] + c.t;
            // Pinhole projection. In the first case the corner at x -0.105 and depth 0.5 lands
            // 0.21 focal lengths to the left of the centre.
            corners[i] = {k.fx * p[0] / p[2] + k.cx, k.fy * p[1] / p[2] + k.cy};
        }
        Pose pose;
        ASSERT_TRUE(Vision().SolvePose(corners, w, h, k, pose));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.position[i], c.t[i], 1e-6);
        // The same rotation, read back from the quaternion.
        const double angle = cv::norm(c.rvec);
        const double s = std::sin(angle / 2);
        // Without a rotation there is no axis, and dividing by the zero angle would give NaN.
        const cv::Vec3d axis = angle > 0 ? c.rvec / angle : cv::Vec3d(0, 0, 0);
        // A quaternion and its negative are the same rotation, so the sign is ignored here and
        // evened out for the other three parts below.
        EXPECT_NEAR(std::abs(pose.rotation[3]), std::cos(angle / 2), 1e-6);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.rotation[i] * (pose.rotation[3] < 0 ? -1 : 1), axis[i] * s, 1e-6);
    }
    Pose pose;
    EXPECT_FALSE(Vision().SolvePose({Point{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, h, k, pose)) << "no printed size";
}

// A card 88 mm wide at half a metre covers some 70 pixels; seen nearly face on, its tilt
// rests on hundredths of a pixel in its corners. Corners off by that much (as the best
// alignment leaves them) must not tilt the pose by more than a fraction of a degree.
TEST(Pose, OfASmallCardBarelyMovesWithItsCorners) {
    const Intrinsics k = DefaultIntrinsics(640, 480);
    const double w = 0.088, h = 0.055;
    const cv::Vec3d local[4] = {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
    using Nudge = std::array<Point, 4>;
    const Nudge twist{Point{0.03, 0}, {0, -0.03}, {-0.03, 0}, {0, 0.03}}, one{Point{0.04, 0.04}, {0, 0}, {0, 0}, {0, 0}};
    struct Case {
        cv::Vec3d rvec, t;
        Nudge nudge;
    };
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 0.5}, twist}, Case{{0, 0, 0}, {0, 0, 0.5}, one},
                          Case{{0.05, 0.05, 0}, {0, 0, 0.5}, twist}, Case{{0.05, 0.05, 0}, {0.05, -0.03, 0.45}, twist},
                          Case{{0.2, -0.2, 0.5}, {0, 0, 0.5}, one}}) {
        cv::Matx33d r;
        cv::Rodrigues(c.rvec, r);
        std::array<Point, 4> corners;
        for (int i = 0; i < 4; ++i) {
            const cv::Vec3d p = r * local[i] + c.t;
            corners[i] = {k.fx * p[0] / p[2] + k.cx + c.nudge[size_t(i)][0], k.fy * p[1] / p[2] + k.cy + c.nudge[size_t(i)][1]};
        }
        Pose pose;
        ASSERT_TRUE(Vision().SolvePose(corners, w, h, k, pose));
        const auto& q = pose.rotation;
        const cv::Matx33d found(1 - 2 * (q[1] * q[1] + q[2] * q[2]), 2 * (q[0] * q[1] - q[2] * q[3]), 2 * (q[0] * q[2] + q[1] * q[3]),
                                2 * (q[0] * q[1] + q[2] * q[3]), 1 - 2 * (q[0] * q[0] + q[2] * q[2]), 2 * (q[1] * q[2] - q[0] * q[3]),
                                2 * (q[0] * q[2] - q[1] * q[3]), 2 * (q[1] * q[2] + q[0] * q[3]), 1 - 2 * (q[0] * q[0] + q[1] * q[1]));
        cv::Vec3d off;
        cv::Rodrigues(found.t() * r, off);
        EXPECT_LT(cv::norm(off) * 180 / CV_PI, 0.6) << "seen from " << c.rvec << " at " << c.t;
        EXPECT_LT(cv::norm(cv::Vec3d(pose.position[0], pose.position[1], pose.position[2]) - c.t), 0.001);
    }
}

class PictureFiles : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    void SetUp() override { dir = fs::temp_directory_path() / ("retablo-vision-" + std::to_string(::getpid())); fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    fs::path dir;
};

TEST_F(PictureFiles, ReadsPngAndJpegAndRefusesWhatIsNotAWholePicture) {
    cv::Mat m = Clutter(5, {64, 48});
    std::vector<uint8_t> png, jpeg;
    cv::imencode(".png", m, png);
    cv::imencode(".jpg", m, jpeg);
    Image im;
    std::string why;
    for (const auto* bytes : {&png, &jpeg}) {
        // The name has no extension, so the format must be recognised from the content. The JPEG
        // overwrites the PNG at the same path.
        ASSERT_TRUE(ReadPicture(Write("ok", *bytes), im, why)) << why;
        EXPECT_EQ(im.width, 64);
        EXPECT_EQ(im.height, 48);
        EXPECT_EQ(im.channels, 3);
    }
    // A PNG header that claims a picture far too large: refused before any pixel is decoded.
    std::vector<uint8_t> huge = png;
    // In a PNG the width is the big-endian number at bytes 16 to 19, after the 8-byte signature
    // and the header chunk's length and type: 0, 1, 0, 0 is 65536. The height stays 48.
    huge[16] = 0, huge[17] = 1, huge[18] = 0, huge[19] = 0;  // 65536 wide
    struct Bad {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string why;
    };
    // The first 20 bytes of the JPEG still hold its signature, so that file is recognised and then
    // refused as cut off, unlike the text and the empty file.
    const std::vector<Bad> bad = {
        {"huge.png", huge, "65536x48 pixels"},
        {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)), ""},
        {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), "damaged or truncated"},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG"},
        {"empty.jpg", {}, "not a PNG or JPEG"},
    };
    for (const Bad& b : bad) {
        // Cleared each time, so a reason left by the previous file cannot pass for this one's.
        why.clear();
        EXPECT_FALSE(ReadPicture(Write(b.name, b.bytes), im, why)) << b.name;
        EXPECT_THAT(why, HasSubstr(b.why)) << b.name;
        EXPECT_FALSE(why.empty()) << b.name;
    }
    // A folder can exist and even be opened, so it needs its own check and gets a reason different
    // from a missing path.
    EXPECT_FALSE(ReadPicture(dir.string(), im, why));
    EXPECT_EQ(why, "not a file");
    EXPECT_FALSE(ReadPicture((dir / "none.png").string(), im, why));
    EXPECT_EQ(why, "no such file");
}

}  // namespace
}  // namespace retablo::vision
