// The quick coder for flat pictures writes PNG files that the general decoder reads back to
// the same pixels, over every match length and both match distances, and declines what it
// cannot compress.
#include "platform/render/FlatPng.h"
#include "platform/render/Png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace retablo {
namespace {

using FlatPixels = std::vector<uint8_t>;

struct FlatCase {
    const char* name;
    int width, height, channels;
    // The value of byte c (0 to channels - 1) of pixel x in row y.
    std::function<uint8_t(int x, int y, int c)> value;
};

void PrintTo(const FlatCase& p, std::ostream* os) { *os << p.name; }

FlatPixels MakeFlat(const FlatCase& p) {
    FlatPixels px;
    px.reserve(static_cast<size_t>(p.width) * p.height * p.channels);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < p.channels; ++c) px.push_back(p.value(x, y, c));
    return px;
}

void ExpectFlatDecodes(const std::vector<uint8_t>& png, const FlatCase& p, const FlatPixels& px) {
    PngImage image;
    std::string why;
    ASSERT_TRUE(DecodePng(png, image, why)) << why;
    EXPECT_EQ(image.width, p.width);
    EXPECT_EQ(image.height, p.height);
    EXPECT_EQ(image.channels, p.channels);
    EXPECT_TRUE(image.pixels == px) << "the pixels differ";
}

// Runs of a colour of random lengths (1 to 300 pixels, so matches of every length up to the
// longest and beyond), each row either a copy of the one above or new runs.
std::function<uint8_t(int, int, int)> RandomRuns(unsigned seed, int width, int height, int channels) {
    auto px = std::make_shared<FlatPixels>();
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        if (y > 0 && rng() % 2) {
            px->insert(px->end(), px->end() - width * channels, px->end());
            continue;
        }
        for (int x = 0; x < width;) {
            const int run = std::min<int>(width - x, 1 + static_cast<int>(rng() % 300));
            uint8_t colour[4];
            for (uint8_t& v : colour) v = static_cast<uint8_t>(rng() % 4 * 60);  // often repeated
            for (int i = 0; i < run; ++i, ++x) px->insert(px->end(), colour, colour + channels);
        }
    }
    return [px, width, channels](int x, int y, int c) {
        return (*px)[(static_cast<size_t>(y) * width + x) * channels + c];
    };
}

class FlatPngCoder : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatPngCoder, WritesAPictureThatDecodesToTheSamePixels) {
    const FlatCase& p = GetParam();
    const FlatPixels px = MakeFlat(p);
    const std::vector<uint8_t> png = EncodeFlatPng(px.data(), p.width, p.height, p.channels);
    ASSERT_FALSE(png.empty()) << "declined";
    EXPECT_LT(png.size(), px.size() / 16 + 200);
    ExpectFlatDecodes(png, p, px);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FlatPngCoder,
    ::testing::Values(
        FlatCase{"OnePixel", 1, 1, 3, [](int, int, int c) { return uint8_t(40 * c); }},
        // One pixel wide: only the row above repeats, and runs span many rows.
        FlatCase{"OneColumn", 1, 700, 3, [](int, int y, int c) { return uint8_t(y / 300 + c); }},
        FlatCase{"OneRow", 900, 1, 4, [](int x, int, int c) { return uint8_t(x / 100 * 10 + c); }},
        // Each pixel unlike its left neighbour, each row the one above.
        FlatCase{"Columns", 61, 40, 3, [](int x, int, int c) { return uint8_t(x * 7 + c); }},
        FlatCase{"Rows", 50, 64, 4, [](int, int y, int c) { return uint8_t(y * 3 + c); }},
        // A screen with a few dots, as the map tool's captures are.
        FlatCase{"Dotted", 120, 90, 3,
                 [](int x, int y, int c) {
                     return (x * 31 + y * 17) % 97 == 0 ? uint8_t(250) : uint8_t(y < 30 ? 60 + c : 130);
                 }},
        // Rows as long as the window allows: a match with the row above at its farthest.
        FlatCase{"WidestAboveMatch", 10922, 24, 3, [](int x, int, int c) { return uint8_t(x * 5 + c); }},
        // Past the window: the left neighbour only.
        FlatCase{"WiderThanTheWindow", 11000, 3, 3, [](int x, int, int c) { return uint8_t(x / 500 + c); }},
        FlatCase{"RandomRunsRgb", 257, 80, 3, RandomRuns(1, 257, 80, 3)},
        FlatCase{"RandomRunsRgba", 300, 60, 4, RandomRuns(2, 300, 60, 4)},
        // Narrow rows: matches with the rows above span many rows, and end part-way along one.
        FlatCase{"NarrowBands", 9, 400, 3,
                 [](int x, int y, int c) { return uint8_t((x < 4 ? y / 37 : y / 53) * 20 + c); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlatPngCoderDeclines, WhatItCannotCompressAndTheGeneralCoderTakesIt) {
    std::mt19937 rng(7);
    const FlatCase noise{"Noise", 200, 100, 3, [&](int, int, int) { return uint8_t(rng()); }};
    // Each pixel unlike both neighbours, rows too long to look above: literals only.
    const FlatCase farColumns{"FarColumns", 10923, 3, 3, [](int x, int, int c) { return uint8_t(x * 5 + c); }};
    for (const FlatCase& p : {noise, farColumns}) {
        SCOPED_TRACE(p.name);
        const FlatPixels px = MakeFlat(p);
        EXPECT_TRUE(EncodeFlatPng(px.data(), p.width, p.height, p.channels).empty());
        ExpectFlatDecodes(EncodePng(px, p.width, p.height, p.channels), p, px);
    }
}

}  // namespace
}  // namespace retablo
