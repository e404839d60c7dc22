#include "platform/storage/Json.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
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

// A list of N numbers read as the writer's form is read (ReadFloatList, with what follows
// it in an exactly sized buffer) against the same list read as JSON in general: the one is
// taken exactly when the other is and the list has no space, with the same floats, each
// the nearest to its spelling.
template <size_t N>
void ExpectListReadAsJson(const std::vector<std::string>& numbers, const std::string& tail) {
    std::string list;
    for (const std::string& number : numbers) list += (list.empty() ? "" : ",") + number;
    std::array<float, N> want{};
    size_t count = 0;
    std::string why;
    const bool json = ReadJson(
        "[" + list + "]",
        [&](Reader& r) {
            return r.ReadArray([&](size_t i) {
                count = i + 1;
                float extra;
                return r.ReadFloat(i < N ? want[i] : extra, [] { return std::string("n"); });
            });
        },
        why);
    const std::string text = list + "]" + tail;
    const auto buffer = std::make_unique<char[]>(text.size());
    std::memcpy(buffer.get(), text.data(), text.size());
    Reader r(std::string_view(buffer.get(), text.size()));
    std::array<float, N> got{};
    const bool read = r.ReadFloatList(got) && r.Skip("]") && r.Skip(tail) && r.AtEnd();
    ASSERT_EQ(read, json && count == N && list.find(' ') == std::string::npos) << text;
    if (!read) return;
    for (size_t i = 0; i < N; ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i])) << text << " [" << i << "]";
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(Nearest(numbers[i]))) << text << " [" << i << "]";
    }
}

// Lists of numbers are read each number in the 16 bytes from its start, up to a buffer's
// end through a padded copy: every spelling, good or not, in every place of a list, as
// far from the end of the text as the reads reach, reads as JSON reads it.
TEST(JsonNumbersTest, ListsReadAsJsonReadsThem) {
    const std::vector<std::string> spellings = {
        // As floats are written, and at the edges of the quick path: 8 and 9 whole digits,
        // 14 and 15 digits in all, 15 and 16 bytes.
        "0", "-0", "7", "-7", "0.5", "-0.5", "3.1415927", "-2.9059365", "0.012345678", "1.00000001",
        "1.234567891", "12345678", "123456789", "16777217", "-16777219", "12345678.5", "99999999.999999",
        "9.9999999999999", "-9.999999999999", "1.2345678901234", "-1.2345678901234", "0.12345678901234",
        "0.1234567890123", "0.30000001192092896", "123456789012345678901",
        // Other spellings of numbers, read apart.
        "1e5", "1E-3", "-2.5e+3", "0.5e1", "3.4028235e38", "1.4e-45", "1e-46", "0.0000001", "1e22", "1e23",
        // Not numbers, or not JSON's.
        "01", "-01", "00.5", "1.", ".5", "-", "--1", "+1", "1.2.3", "1e", "1e+", "", "x", "0x1", "3.5e39",
        "-.5", "1..2", "1,", "1 ", " 1", "\x80"};
    const std::vector<std::string> tails = {"", "x", std::string(7, 'x'), std::string(15, 'x'),
                                            std::string(24, 'x'), std::string(40, 'x'), std::string(80, 'x')};
    for (const std::string& spelling : spellings) {
        for (const std::string& tail : tails) {
            for (size_t at = 0; at < 4; ++at) {
                std::vector<std::string> four = {"1.5", "-0.25", "2", "0.70710677"};
                four[at] = spelling;
                ExpectListReadAsJson<4>(four, tail);
                if (at < 3) ExpectListReadAsJson<3>({four.begin(), four.begin() + 3}, tail);
            }
        }
    }
    // Pairs of them, at random.
    std::mt19937 random(3);
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::string> three;
        for (int j = 0; j < 3; ++j) three.push_back(spellings[random() % spellings.size()]);
        ExpectListReadAsJson<3>(three, tails[random() % tails.size()]);
    }
}

// Random floats of every size, written as the store writes them and with up to 14 decimal
// digits, read back in lists as the nearest float to what was written.
TEST(JsonNumbersTest, RandomNumbersInListsReadAsTheNearestFloat) {
    std::mt19937 random(11);
    for (int i = 0; i < 50000; ++i) {
        std::vector<std::string> four;
        for (int j = 0; j < 4; ++j) {
            float value;
            do {
                // Mostly the sizes a room has, sometimes any float at all.
                value = random() % 4 ? std::bit_cast<float>(static_cast<uint32_t>(0x38000000 + random() % 0x0C000000) |
                                                            (random() % 2 ? 0x80000000u : 0u))
                                     : std::bit_cast<float>(static_cast<uint32_t>(random()));
            } while (!std::isfinite(value));
            std::string number;
            if (random() % 2) {
                ASSERT_TRUE(AppendFloat(number, value));
            } else {
                char text[64];
                const auto [last, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                                      static_cast<int>(random() % 15));
                ASSERT_EQ(ec, std::errc());
                number.assign(text, last);
            }
            four.push_back(number);
        }
        ExpectListReadAsJson<4>(four, "");
        ExpectListReadAsJson<3>({four.begin(), four.begin() + 3}, "]}]}");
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
