#pragma once
// Camera frames made in a test: a shipped target picture warped by a known homography onto
// clutter that holds no picture, and how far a sighting's corners lie from the truth.
#include "platform/ar/Vision.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace retablo::testing::frames {

using namespace retablo::vision;

inline const std::string kTargets = std::string(RETABLO_SOURCE_DIR) + "/assets/Targets/";

inline Module& Vision() {
    std::string why;
    Module* m = LoadModule(why);
    if (!m) throw std::runtime_error(why);
    return *m;
}

inline Image Picture(const std::string& name) {
    Image im;
    std::string why;
    if (!ReadPicture(kTargets + name + ".png", im, why)) throw std::runtime_error(name + ": " + why);
    return im;
}

inline cv::Mat AsMat(const Image& im) {
    return cv::Mat(im.height, im.width, im.channels == 3 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(im.pixels.data())).clone();
}

inline Image FromMat(const cv::Mat& m) {
    Image im{m.cols, m.rows, m.channels(), {}};
    im.pixels.assign(m.data, m.data + m.total() * m.elemSize());
    return im;
}

// Grey clutter of rectangles and discs with no picture in it, the same for a seed.
inline cv::Mat Clutter(unsigned seed, cv::Size size = {640, 480}) {
    std::mt19937 rng(seed);
    cv::Mat m(size, CV_8UC3, cv::Scalar(120, 124, 118));
    std::uniform_int_distribution<int> x(0, size.width), y(0, size.height), r(4, 40), c(0, 255);
    for (int i = 0; i < 120; ++i) {
        const cv::Scalar colour(c(rng), c(rng), c(rng));
        if (i % 2) cv::rectangle(m, cv::Rect(x(rng), y(rng), r(rng), r(rng)), colour, cv::FILLED);
        else cv::circle(m, {x(rng), y(rng)}, r(rng) / 2, colour, cv::FILLED, cv::LINE_AA);
    }
    cv::GaussianBlur(m, m, {3, 3}, 0.8);
    return m;
}

// The homography that takes a picture of size `own` to a centre in the frame, at a scale
// (frame pixels per picture pixel), turned by an angle in the frame, and tilted about the
// picture's horizontal axis as a camera with a 60 degree view would see it.
inline cv::Matx33d Placement(cv::Size own, cv::Point2d centre, double scale, double turn, double tilt) {
    const double f = 480 / 2.0 / std::tan(30 * CV_PI / 180);
    const cv::Matx33d k(f, 0, 320, 0, f, 240, 0, 0, 1);
    const double t = tilt * CV_PI / 180, a = turn * CV_PI / 180;
    const cv::Matx33d rz(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t));
    const cv::Matx33d r = rz * rx;
    // The picture's pixels as metres at depth f / scale: one pixel, 1 / f of that depth.
    const double depth = f / scale;
    const cv::Vec3d centreRay((centre.x - 320) / f * depth, (centre.y - 240) / f * depth, depth);
    const cv::Matx33d toPlane(1, 0, -own.width / 2.0, 0, 1, -own.height / 2.0, 0, 0, 1);
    // Columns: the plane's x and y axes, and its origin.
    const cv::Matx33d rt(r(0, 0), r(0, 1), centreRay[0], r(1, 0), r(1, 1), centreRay[1], r(2, 0), r(2, 1), centreRay[2]);
    cv::Matx33d h = k * rt * toPlane;
    return h * (1.0 / h(2, 2));
}

inline cv::Mat Warp(const Image& picture, const cv::Matx33d& h, const cv::Mat& background) {
    cv::Mat frame = background.clone();
    const cv::Mat p = AsMat(picture);
    cv::Mat warped, mask;
    cv::warpPerspective(p, warped, h, frame.size(), cv::INTER_LINEAR);
    cv::warpPerspective(cv::Mat(p.size(), CV_8UC1, cv::Scalar(255)), mask, h, frame.size(), cv::INTER_LINEAR);
    cv::erode(mask, mask, cv::Mat());
    warped.copyTo(frame, mask);
    return frame;
}

inline double CornerError(const Sighting& s, const cv::Matx33d& h, cv::Size own) {
    const cv::Point2d c[4] = {{0, 0}, {double(own.width), 0}, {double(own.width), double(own.height)}, {0, double(own.height)}};
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = h * cv::Vec3d(c[i].x, c[i].y, 1);
        worst = std::max(worst, std::hypot(p[0] / p[2] - s.corners[i][0], p[1] / p[2] - s.corners[i][1]));
    }
    return worst;
}

}  // namespace retablo::testing::frames
