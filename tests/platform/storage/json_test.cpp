#include "platform/storage/Json.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace retablo::json {
namespace {

// Reads the whole text as one float; the text sits in a buffer of exactly its size, so a
// read past its end shows under the address sanitizer.
bool ReadAlone(const std::string& text, float& out, std::string& why) {
    const auto buffer = std::make_unique<char[]>(text.size());
    std::memcpy(buffer.get(), text.data(), text.size());
    return ReadJson(
        std::string_view(buffer.get(), text.size()),
        [&](Reader& r) { return r.ReadFloat(out, [] { return std::string("n"); }); }, why);
}

float Nearest(const std::string& number) {
    float expected = 0;
    const auto [last, ec] = std::from_chars(number.data(), number.data() + number.size(), expected);
    EXPECT_EQ(last, number.data() + number.size()) << number;
    EXPECT_EQ(ec, std::errc()) << number;
    return expected;
}

// Digits are gathered eight at a time where eight bytes remain: runs of every length, cut
// at every place by the point, the exponent, a separator or the end of the text, read as
// the nearest float.
TEST(JsonNumbersTest, EveryRunOfDigitsReadsAsTheNearestFloat) {
    std::mt19937 random(24);
    const std::string wholes = "1234567891234567891234", fractions = "09876543210987654321098";
    for (size_t whole = 1; whole <= 21; ++whole) {
        for (size_t fraction = 0; fraction <= 18; ++fraction) {
            std::string number = wholes.substr(0, whole);
            if (fraction) number.append(".").append(fractions, random() % 5, fraction);
            for (const char* exponent : {"", "e-7", "E+3"}) {
                const std::string text = number + exponent;
                const float expected = Nearest(text);
                float got = 0;
                std::string why;
                ASSERT_TRUE(ReadAlone(text, got, why)) << text << ": " << why;
                ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected)) << text;
                // Followed by what can follow a number inside a record.
                for (const char* after : {",1]", "]", " ]"}) {
                    float inside = 0;
                    ASSERT_TRUE(ReadJson("[" + text + after,
                                         [&](Reader& r) {
                                             return r.ReadArray([&](size_t i) {
                                                 float extra;
                                                 return r.ReadFloat(i ? extra : inside, [] { return std::string("n"); });
                                             });
                                         },
                                         why))
                        << text << after << ": " << why;
                    ASSERT_EQ(std::bit_cast<uint32_t>(inside), std::bit_cast<uint32_t>(expected)) << text << after;
                }
            }
        }
    }
}

// Near halfway between two floats the quick product is not trusted; the numbers there read
// as the nearest float all the same, ties to the even one.
TEST(JsonNumbersTest, NumbersNearHalfwayReadAsTheNearestFloat) {
    std::mt19937 random(7);
    int checked = 0;
    while (checked < 20000) {
        // A float and its upper neighbour, and the exact halfway point between them.
        const float low = std::bit_cast<float>(static_cast<uint32_t>(0x3A000000 + random() % 0x0A000000));
        const double half = (static_cast<double>(low) + static_cast<double>(std::nextafter(low, 2.f))) / 2;
        char buffer[64];
        // Seventeen significant digits land within a unit of the double's last place of it.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, half, std::chars_format::fixed, 17);
        ASSERT_EQ(ec, std::errc());
        std::string text(buffer, end);
        while (text.size() > 1 && text.back() == '0') text.pop_back();
        if (text.find('.') == std::string::npos || text.size() - text.find('.') - 1 + (text[0] != '0') > 19) continue;
        float got = 0;
        std::string why;
        ASSERT_TRUE(ReadAlone(text, got, why)) << text << ": " << why;
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(Nearest(text))) << text;
        ++checked;
    }
}

// Plain characters are looked at sixteen at a time: a character that is not plain, at every
// place of a run that crosses several blocks, and at the very end of an exactly sized buffer,
// reads as one read byte by byte does.
TEST(JsonStringsTest, EveryPieceAtEveryPlaceReadsAsItsDecodedText) {
    struct Piece {
        std::string json;
        std::string decoded;  // empty: the text is not JSON
    };
    const std::vector<Piece> pieces = {
        {"\x7f", "\x7f"},       {"\\n", "\n"},          {"\\\"", "\""},  {"\\u00e9", "\xc3\xa9"},
        {"\xc3\xa9", "\xc3\xa9"}, {"\xf0\x9f\x8e\x89", "\xf0\x9f\x8e\x89"},
        {"\x01", ""},         {"\x1f", ""},          {"\x80", ""},    {"\xff", ""},
        {"\xc3", ""},         {"\\x", ""}};
    for (const Piece& piece : pieces) {
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                const std::string before(at, 'a'), after(length - at, 'b');
                for (const std::string close : {"\"", ""}) {
                    const std::string text = "\"" + before + piece.json + after + close;
                    const auto buffer = std::make_unique<char[]>(text.size());
                    std::memcpy(buffer.get(), text.data(), text.size());
                    std::string out, why;
                    const bool read = ReadJson(
                        std::string_view(buffer.get(), text.size()),
                        [&](Reader& r) { return r.ReadText(out, [] { return std::string("s"); }); }, why);
                    const bool good = !piece.decoded.empty() && !close.empty();
                    ASSERT_EQ(read, good) << text << ": " << why;
                    if (good) {
                        ASSERT_EQ(out, before + piece.decoded + after) << text;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace retablo::json
