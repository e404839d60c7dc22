// Textures, render targets, copies through materials, and PNG pictures.
#include "platform/engine/Screen.h"
#include "platform/render/Graphics.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace retablo::testing {
namespace {

using ::testing::HasSubstr;

// A picture whose every pixel tells where it is: red = x, green = y, blue = 7.
template <class T>
void Paint(T& t) {
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, Color::FromBytes(x, y, 7, 255));
}
// Rounds the float channels back to the bytes that Paint wrote; alpha is left out.
std::array<int, 3> At(const Texture& t, int x, int y) {
    Color c = t.GetPixel(x, y);
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}

// The exact live counts in these tests rely on the base fixture starting each one without
// textures.
class TextureTest : public EngineTest {};

TEST_F(TextureTest, DestroyedTextureReadsAsAbsentAndFreesItsPlace) {
    Texture2D& a = Texture2D::Create(4, 2, TextureFormat::RGB24);
    Ref<Texture2D> ref(a);
    Texture2D::Create(1, 1);
    EXPECT_EQ(Texture::liveCount(), 2);
    Texture::Destroy(&a);
    EXPECT_FALSE(ref);
    EXPECT_EQ(Texture::liveCount(), 1);
    // Destroying nothing is allowed and leaves the count alone.
    Texture::Destroy(nullptr);
    // The reset takes the 1 x 1 texture that is still alive.
    Engine::Reset();
    EXPECT_EQ(Texture::liveCount(), 0);
}

TEST_F(TextureTest, RowsRunFromTheTopWhilePixelsCountFromTheLowerLeft) {
    Texture2D& t = Texture2D::Create(2, 3, TextureFormat::RGB24);
    t.SetPixel(1, 0, {1, 0, 0, 1});
    auto raw = t.GetRawTextureData();
    // Rows are packed without padding: 2 pixels x 3 bytes x 3 rows = 18.
    ASSERT_EQ(raw.size(), 2u * 3 * 3);
    // Pixel (1, 0) is in the last row of the bytes.
    EXPECT_EQ(raw[2 * 3 * 2 + 3], 255);
    // The same column in the first row of bytes is pixel (1, 2), which was not painted.
    EXPECT_EQ(raw[3], 0);
    // A read outside the picture gives a colour instead of failing.
    EXPECT_EQ(t.GetPixel(5, 5), (Color{0, 0, 0, 1}));
}

TEST_F(TextureTest, ReadPixelsCopiesTheActiveTargetIntoRgb) {
    RenderTexture& rt = RenderTexture::GetTemporary(8, 6);
    Paint(rt);
    Texture2D& t = Texture2D::Create(8, 6, TextureFormat::RGB24);
    t.ReadPixels({0, 0, 8, 6}, 0, 0);  // no active target: nothing
    EXPECT_EQ(At(t, 3, 2), (std::array{0, 0, 0}));
    RenderTexture::SetActive(&rt);
    t.ReadPixels({0, 0, 8, 6}, 0, 0);
    // Comparing bytes directly works only because both pictures hold three bytes a pixel with
    // their rows in the same order.
    EXPECT_EQ(0, std::memcmp(t.GetRawTextureData().data(), rt.GetRawTextureData().data(), 8 * 6 * 3));

    // Areas hanging over either picture are cut to what both hold.
    Texture2D& small = Texture2D::Create(4, 4, TextureFormat::RGBA32);
    // Source x is target x - 3 and source y is target y + 3. With a 4 x 4 target and an 8 x 6
    // source, only column 3 and rows 0 to 2 exist in both.
    small.ReadPixels({-2, 3, 10, 10}, 1, 0);
    EXPECT_EQ(At(small, 3, 0), (std::array{0, 3, 7}));  // source (0, 3) lands at (3, 0)
    EXPECT_EQ(At(small, 3, 2), (std::array{0, 5, 7}));
    EXPECT_EQ(At(small, 0, 0), (std::array{0, 0, 0}));  // left of the copied area
    EXPECT_EQ(small.GetPixel(3, 0).a, 1);

    // Releasing the target that is active must also clear the active one, or it would point at a
    // texture that is gone.
    RenderTexture::ReleaseTemporary(&rt);
    EXPECT_EQ(RenderTexture::active(), nullptr);
}

// A released target's storage serves the next of its size as it was left; the texture
// itself is gone, and a render over the reused storage leaves nothing of what it held.
TEST_F(TextureTest, ReleasedTargetsLendTheirStorageToTheNextOfTheirSize) {
    RenderTexture& first = RenderTexture::GetTemporary(6, 4, 24);
    Paint(first);
    // Kept only to compare addresses later; nothing is read through it after the release.
    const uint8_t* storage = first.GetRawTextureData().data();
    Ref<RenderTexture> ref(first);
    RenderTexture::ReleaseTemporary(&first);
    EXPECT_FALSE(ref);
    RenderTexture& other = RenderTexture::GetTemporary(5, 4, 24);  // another size: new and black
    EXPECT_NE(other.GetRawTextureData().data(), storage);
    EXPECT_EQ(At(other, 3, 2), (std::array{0, 0, 0}));
    RenderTexture& again = RenderTexture::GetTemporary(6, 4, 24);
    EXPECT_EQ(again.GetRawTextureData().data(), storage);
    // The live ones are other and again; storage waiting to be reused does not count as a texture.
    EXPECT_EQ(Texture::liveCount(), 2);

    // There is nothing to draw in this input, so each pixel has to come from the background and
    // leftovers of Paint would show.
    RenderInput input;
    input.background = Color::FromBytes(10, 20, 30, 255);
    RenderScene(input, again);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(At(again, x, y), (std::array{10, 20, 30})) << x << "," << y;
}

// A copy of a frame may take a released target's storage: once, and only storage of its
// length, so two owners never share it; the next target of that size is then new and black.
TEST_F(TextureTest, ReleasedStorageIsTakenOnceForACopyOfItsLength) {
    RenderTexture& frame = RenderTexture::GetTemporary(6, 4, 24);
    Paint(frame);
    const uint8_t* storage = frame.GetRawTextureData().data();
    RenderTexture::ReleaseTemporary(&frame);
    EXPECT_TRUE(RenderTexture::TakeReleasedStorage(6 * 4 * 3 - 1).empty());
    LargeBytes taken = RenderTexture::TakeReleasedStorage(6 * 4 * 3);
    EXPECT_EQ(taken.data(), storage);
    EXPECT_TRUE(RenderTexture::TakeReleasedStorage(6 * 4 * 3).empty());
    RenderTexture& next = RenderTexture::GetTemporary(6, 4, 24);
    EXPECT_NE(next.GetRawTextureData().data(), storage);
    EXPECT_EQ(At(next, 5, 3), (std::array{0, 0, 0}));
}

TEST_F(TextureTest, BlitCopiesStretchesAndMirrorsLeftToRight) {
    RenderTexture& src = RenderTexture::GetTemporary(4, 2);
    Paint(src);
    RenderTexture& same = RenderTexture::GetTemporary(4, 2);
    Graphics::Blit(&src, &same);
    EXPECT_EQ(At(same, 1, 1), (std::array{1, 1, 7}));

    Material mirror("Mirror", {1, 1, 1, 1}, Shader::Mirror);
    Graphics::Blit(&src, &same, mirror);
    EXPECT_EQ(At(same, 0, 0), (std::array{3, 0, 7}));
    EXPECT_EQ(At(same, 3, 1), (std::array{0, 1, 7}));

    // Four bytes a pixel, alpha kept, through the mirror.
    Texture2D& rgba = Texture2D::Create(3, 1, TextureFormat::RGBA32, false);
    Texture2D& flipped = Texture2D::Create(3, 1, TextureFormat::RGBA32, false);
    rgba.SetPixel(0, 0, {1, 0, 0, 0.2f});
    rgba.SetPixel(2, 0, {0, 0, 1, 1});
    Graphics::Blit(&rgba, flipped, &mirror);
    EXPECT_EQ(flipped.GetPixel(2, 0), (Color{1, 0, 0, 51 / 255.f}));
    EXPECT_EQ(flipped.GetPixel(0, 0), (Color{0, 0, 1, 1}));

    RenderTexture& wide = RenderTexture::GetTemporary(8, 4);
    Graphics::Blit(&src, &wide);
    EXPECT_EQ(At(wide, 7, 3), (std::array{3, 1, 7}));

    // With no source the material's own texture is copied, in its colour.
    Material tinted("Half", {0.5f, 1, 1, 1}, Shader::Unlit);
    tinted.mainTexture = Ref<Texture>(src);
    Graphics::Blit(nullptr, &same, tinted);
    EXPECT_EQ(At(same, 2, 0), (std::array{1, 0, 7}));

    // None is the screen, at the screen's size.
    Screen::SetSize(8, 4);
    Graphics::Blit(&src, nullptr);
    EXPECT_EQ(Graphics::screen().width(), 8);
    EXPECT_EQ(At(Graphics::screen(), 7, 3), (std::array{3, 1, 7}));
}

// The map tool mirrors whole frames at once: rows of every length around the copy's steps of
// five pixels come out reversed, and nothing is read or written outside them.
TEST_F(TextureTest, MirroredRowsOfAnyLengthComeOutReversed) {
    Material mirror("Mirror", {1, 1, 1, 1}, Shader::Mirror);
    for (int w : {1, 2, 5, 6, 7, 10, 11, 12, 16, 17, 1080}) {
        SCOPED_TRACE(w);
        Texture2D& src = Texture2D::Create(w, 2, TextureFormat::RGB24);
        auto raw = src.GetRawTextureData();
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 1);
        Texture2D& out = Texture2D::Create(w, 2, TextureFormat::RGB24);
        Graphics::Blit(&src, out, &mirror);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(0, std::memcmp(out.Row(y) + 3 * x, src.Row(y) + 3 * (w - 1 - x), 3)) << x << "," << y;
        Texture::Destroy(&src);
        Texture::Destroy(&out);
    }
}

// A frame of a phone's screen has storage of its own, on huge-page boundaries, and starts
// black as a small target does, though nothing clears it.
TEST_F(TextureTest, AFrameOfAPhonesScreenStartsBlackOnItsOwnPages) {
    RenderTexture& frame = RenderTexture::GetTemporary(1080, 1920, 24);
    const auto raw = frame.GetRawTextureData();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(raw.data()) % kHugePageBytes, 0u);
    EXPECT_TRUE(std::ranges::all_of(raw, [](uint8_t b) { return b == 0; }));
    Texture2D& picture = Texture2D::Create(1080, 1920, TextureFormat::RGBA32);
    EXPECT_EQ(picture.GetPixel(0, 0), (Color{0, 0, 0, 1}));
    EXPECT_EQ(picture.GetPixel(1079, 1919), (Color{0, 0, 0, 1}));
    // Released, its storage serves the next frame of that size as it was left.
    raw[5] = 9;
    RenderTexture::ReleaseTemporary(&frame);
    EXPECT_EQ(RenderTexture::GetTemporary(1080, 1920, 24).GetRawTextureData()[5], 9);
}

// A frame of the screen's size goes on to it whole, trading storage with what it showed; one
// of another size is stretched onto it as a copy, and keeps its own pixels.
TEST_F(TextureTest, PresentHandsAFrameOfTheScreensSizeOverWhole) {
    Screen::SetSize(6, 4);
    RenderTexture& frame = RenderTexture::GetTemporary(6, 4);
    Paint(frame);
    const uint8_t* storage = frame.GetRawTextureData().data();
    const uint8_t* shown = Graphics::screen().GetRawTextureData().data();
    Graphics::Present(frame);
    EXPECT_EQ(Graphics::screen().GetRawTextureData().data(), storage);
    EXPECT_EQ(frame.GetRawTextureData().data(), shown);
    EXPECT_EQ(At(Graphics::screen(), 5, 3), (std::array{5, 3, 7}));

    RenderTexture& small = RenderTexture::GetTemporary(3, 2);
    Paint(small);
    Graphics::Present(small);
    EXPECT_EQ(At(Graphics::screen(), 5, 3), (std::array{2, 1, 7}));
    EXPECT_EQ(At(small, 2, 1), (std::array{2, 1, 7}));
}

// ---- PNG ----

struct PngCase {
    const char* name;
    int width, height, channels;
};

// Encoding and decoding work on plain byte buffers, so these cases run without the engine fixture.
class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, DecodesToTheSamePixels) {
    const PngCase& c = GetParam();
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * c.channels);
    // An uneven pattern, so swapped rows, columns or channels would show. Values wrap at 256: byte
    // 7 is 259 + 1 = 260, stored as 4.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    // An opaque RGBA picture still decodes with its alpha.
    std::vector<uint8_t> png = EncodePng(pixels, c.width, c.height, c.channels);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    PngImage image;
    std::string why;
    ASSERT_TRUE(DecodePng(png, image, why)) << why;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.channels, c.channels);
    EXPECT_EQ(image.pixels, pixels);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Pictures, PngRoundTrip,
                         ::testing::Values(PngCase{"OnePixelRgb", 1, 1, 3}, PngCase{"RgbTallOdd", 7, 13, 3},
                                           PngCase{"RgbaWide", 33, 2, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Png, EncodeRefusesBuffersThatDoNotFitTheSize) {
    std::vector<uint8_t> pixels(12);
    EXPECT_THROW(EncodePng(pixels, 2, 2, 4), std::invalid_argument);  // 16 needed
    EXPECT_THROW(EncodePng(pixels, 0, 4, 3), std::invalid_argument);
    // 2 x 3 x 2 is exactly 12 bytes, so it is the channel count of 2 that is refused here, not the
    // buffer's size.
    EXPECT_THROW(EncodePng(pixels, 2, 3, 2), std::invalid_argument);
    EXPECT_NO_THROW(EncodePng(pixels, 2, 2, 3));
}

// Needed to give an edited header a matching checksum; otherwise the decoder could refuse it for
// the checksum and the size limits would go untested.
uint32_t Crc(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST(Png, DecodeSaysWhyForDamagedOrHostilePictures) {
    std::vector<uint8_t> pixels(4 * 4 * 3, 200);
    const std::vector<uint8_t> good = EncodePng(pixels, 4, 4, 3);

    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> flipped = good;
    // The closing IEND chunk takes 12 bytes and the checksum before it 4, so 20 from the end falls
    // in the last four bytes of the data.
    flipped[good.size() - 20] ^= 0xff;  // inside the picture data: its checksum fails
    // A header claiming a picture of 100000 x 100000, with a correct checksum.
    std::vector<uint8_t> huge = good;
    auto put32 = [](uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16), p[2] = static_cast<uint8_t>(v >> 8),
        p[3] = static_cast<uint8_t>(v);
    };
    // The 8-byte signature, the chunk's length and its type put the width at byte 16 and the
    // height at 20.
    put32(&huge[16], 100000);
    put32(&huge[20], 100000);
    // The checksum covers the 4 type bytes and 13 header bytes from byte 12, and is stored right
    // after them at 29.
    put32(&huge[29], Crc(&huge[12], 17));
    // Within the limit each way, but 100 million pixels in all.
    std::vector<uint8_t> many = huge;
    put32(&many[16], 10000);
    put32(&many[20], 10000);
    // Computed again because the copy still carries the checksum of the 100000 x 100000 header.
    put32(&many[29], Crc(&many[12], 17));

    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases{
        {"empty", {}}, {"text", {'h', 'e', 'l', 'l', 'o'}}, {"truncated", truncated}, {"flipped", flipped}, {"huge", huge}, {"many", many}};
    for (auto& [name, bytes] : cases) {
        PngImage image;
        std::string why;
        EXPECT_FALSE(DecodePng(bytes, image, why)) << name;
        EXPECT_THAT(why, HasSubstr("PNG")) << name;
        // A refused picture must not leave a size behind that a caller could take for a decoded
        // one.
        EXPECT_EQ(image.width, 0) << name;
        if (name == "many") {
            // This message is pinned down to the numbers, which shows that the size was the reason
            // and not some other damage.
            EXPECT_THAT(why, HasSubstr("too large: 10000 x 10000"));
        }
    }
}

TEST_F(TextureTest, PngOfATextureDecodesBackToATexture) {
    Texture2D& t = Texture2D::Create(5, 3, TextureFormat::RGB24);
    Paint(t);
    std::string why;
    Texture2D* back = DecodePngTexture(EncodePng(t), why);
    ASSERT_NE(back, nullptr) << why;
    // Three channels in the file come back as a 24-bit texture, with no alpha added.
    EXPECT_EQ(back->format(), TextureFormat::RGB24);
    // Also checks that the rows are not turned over on the way: upside down, green would be 2 in
    // this picture of 3 rows.
    EXPECT_EQ(At(*back, 4, 0), (std::array{4, 0, 7}));
    // Bytes that are no PNG give a null pointer.
    EXPECT_EQ(DecodePngTexture(std::vector<uint8_t>{1, 2, 3}, why), nullptr);
}

}  // namespace
}  // namespace retablo::testing
