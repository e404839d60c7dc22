// Screen points as camera-image pixels: the same orientation, a landscape image turned onto
// a portrait screen, an image cropped to fill the screen, and a mirrored one.
#include "platform/ar/SurfaceTracker.h"
#include "tests/CaseName.h"

#include <gtest/gtest.h>

namespace retablo {
namespace {

struct ImageCase {
    const char* name;
    glm::vec2 imageSize;
    bool flip;
    glm::vec2 pointInView, pixel;
};

class ScreenToImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ScreenToImage, LandsOnThePixelTheScreenShowsThere) {
    const ImageCase c = GetParam();
    CameraParameters parameters{c.imageSize, {1000, 1000}, c.imageSize * 0.5f};
    const glm::vec2 got = ScreenToImagePoint(c.pointInView, parameters, 1080.f / 1920.f, c.flip);
    EXPECT_NEAR(got.x, c.pixel.x, 0.01f);
    EXPECT_NEAR(got.y, c.pixel.y, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenToImage,
    ::testing::Values(ImageCase{"PortraitTopLeft", {1080, 1920}, false, {0, 1}, {0, 0}},
                      ImageCase{"PortraitLowerRight", {1080, 1920}, false, {1, 0}, {1080, 1920}},
                      ImageCase{"LandscapeTopRightIsItsTopLeft", {1920, 1080}, false, {1, 1}, {0, 0}},
                      ImageCase{"LandscapeTopLeftIsItsLowerLeft", {1920, 1080}, false, {0, 1}, {0, 1080}},
                      ImageCase{"LandscapeCentre", {1920, 1080}, false, {0.5f, 0.5f}, {960, 540}},
                      ImageCase{"WiderImageCroppedAtTheSides", {1080, 1440}, false, {0, 0.5f}, {135, 720}},
                      ImageCase{"MirroredLeftToRight", {1080, 1920}, true, {0.25f, 0.5f}, {810, 960}}),
    testing::ByName());

}  // namespace
}  // namespace retablo
