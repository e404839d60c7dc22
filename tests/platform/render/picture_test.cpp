// Scaling a picture: each new pixel averages what it covers, or repeats the nearest.
#include "platform/render/Picture.h"

#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

class PictureTest : public testing::EngineTest {};

TEST_F(PictureTest, ShrinkingAveragesAndEnlargingRepeats) {
    // Rows from the top: 0 40 80 120 / 200 240 255 255 in red; green and blue constant.
    Texture2D& src = Texture2D::Create(4, 2, TextureFormat::RGB24);
    const uint8_t reds[8] = {0, 40, 80, 120, 200, 240, 255, 255};
    auto raw = src.GetRawTextureData();
    for (int i = 0; i < 8; ++i) {
        raw[i * 3] = reds[i];
        raw[i * 3 + 1] = 10;
        raw[i * 3 + 2] = 250;
    }
    Texture2D& half = Texture2D::Create(2, 1, TextureFormat::RGBA32);
    ScaleTexture(src, half);
    EXPECT_THAT(std::vector<uint8_t>(half.GetRawTextureData().begin(), half.GetRawTextureData().end()),
                ::testing::ElementsAre(120, 10, 250, 255, 178, 10, 250, 255));  // (0+40+200+240)/4, (80+120+255+255)/4 rounded

    Texture2D& big = Texture2D::Create(8, 4, TextureFormat::RGB24);
    ScaleTexture(src, big);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(big.GetRawTextureData()[(y * 8 + x) * 3], reds[(y / 2) * 4 + x / 2]);
}

}  // namespace
}  // namespace retablo
