// The PNG decoder refuses a damaged picture: a checksum that fails, a missing end, a palette
// index beyond the palette.
#include "platform/render/Png.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace retablo {
namespace {

using Bytes = std::vector<uint8_t>;

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones and is inverted
// at the end.
uint32_t Crc(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Highest byte first, the order PNG and the zlib trailer both use.
void Put32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the CRC covers the type and the data.
void Chunk(Bytes& png, const char* type, const Bytes& data) {
    Put32(png, static_cast<uint32_t>(data.size()));
    // An index, not a pointer: the inserts below may move the buffer.
    const size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32(png, Crc(&png[at], 4 + data.size()));
}

// The rows in one stored (uncompressed) deflate block, as zlib wraps it.
Bytes Zlib(const Bytes& raw) {
    // The block's length goes low byte first, then its complement: 6 bytes give 06 00 f9 ff. Two
    // length bytes limit the data to 65535.
    Bytes z{0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()), static_cast<uint8_t>(raw.size() >> 8),
            static_cast<uint8_t>(~raw.size()), static_cast<uint8_t>(~raw.size() >> 8)};
    z.insert(z.end(), raw.begin(), raw.end());
    uint32_t a = 1, b = 0;
    // Adler-32: b adds up the values a has just taken, so the order matters. The bytes 0 0 1 0 1 1
    // end with a = 4 and b = 13.
    for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    Put32(z, b << 16 | a);
    return z;
}

// A 2 x 2 picture of palette indices, with a palette of two colours.
Bytes Indexed(uint8_t index, bool end = true, bool badAdler = false, bool badCrc = false) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    Put32(ihdr, 2);
    Put32(ihdr, 2);
    // 8 bits a pixel, colour type 3 (palette), then default compression and filtering, not
    // interlaced.
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "PLTE", {255, 0, 0, 0, 0, 255});
    // Each row starts with filter byte 0, so the pixels are 0 1 above and 1 index.
    Bytes idat = Zlib({0, 0, 1, 0, 1, index});
    // Changed before the chunk is made, so the chunk's own CRC still matches and only the inner
    // checksum is wrong.
    if (badAdler) idat.back() ^= 1;
    Chunk(png, "IDAT", idat);
    // The last byte is still part of the IDAT checksum here; after IEND is added it would not be.
    if (badCrc) png.back() ^= 1;
    if (end) Chunk(png, "IEND", {});
    return png;
}

struct Damaged {
    const char* name;
    Bytes bytes;
};
class PngDecode : public ::testing::TestWithParam<Damaged> {};

TEST_P(PngDecode, RefusesADamagedPicture) {
    PngImage image;
    std::string why;
    EXPECT_FALSE(DecodePng(GetParam().bytes, image, why));
    EXPECT_THAT(why, ::testing::StartsWith("damaged PNG picture: "));
    EXPECT_EQ(image.width, 0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngDecode,
                         ::testing::Values(Damaged{"BadIdatChecksum", Indexed(1, true, false, true)},
                                           Damaged{"BadDataChecksum", Indexed(1, true, true)},
                                           Damaged{"NoEnd", Indexed(1, false)},
                                           Damaged{"IndexBeyondThePalette", Indexed(2)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngDecodeIndexed, ReadsAWholePictureOfPaletteColours) {
    PngImage image;
    std::string why;
    ASSERT_TRUE(DecodePng(Indexed(1), image, why)) << why;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.channels, 3);
    // Indices 0 1 / 1 1 come out as red, blue, blue, blue.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255}));
}

}  // namespace
}  // namespace retablo
