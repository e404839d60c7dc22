/*
 * Checks the conversion of a MapMeta record to JSON text and back, entirely in memory. Records go
 * through ToJson and FromJson, and the tests compare floats by their bits, strings by their bytes
 * and refusals by their exact message. Reading has two routes, a quick one for text in the written
 * form and a full one for the rest, and one test holds them against each other on thousands of
 * altered texts. On failure both directions must leave the caller's output as it was, which the
 * tests check by filling it beforehand.
 */
#include "spatial_map/MapMeta.h"

#include "tests/CaseName.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace SpatialMap_SparseSpatialMap {
namespace {

using PropInfo = MapMeta::PropInfo;

// A failed read is recorded and the record is still returned, since gtest's ASSERT macros cannot
// be used in a function that returns a value. Callers that look into Props depend on the read
// having worked.
MapMeta Parse(std::string_view text) {
    MapMeta meta;
    std::string why;
    EXPECT_TRUE(FromJson(text, meta, why)) << text << "\n" << why;
    return meta;
}

// Passes on what ToJson produced, so tests can compare exact text or feed it straight back to
// Parse.
std::string Write(const MapMeta& meta) {
    std::string text, why;
    EXPECT_TRUE(ToJson(meta, text, why)) << why;
    return text;
}

// The map part is fixed and valid, so an error from such a record can only come from the props.
// Their order here gives the index N in messages such as Props[N].
MapMeta WithProps(std::vector<PropInfo> props) {
    return MapMeta({"a", "n"}, std::make_shared<MapMeta::PropList>(std::move(props)));
}

TEST(MapMetaTest, ConstructorCopiesTheMapAndSharesTheList) {
    MapSource uploaded{"id-1", "Kitchen"};
    auto props = std::make_shared<MapMeta::PropList>();
    MapMeta meta(uploaded, props);
    // The source and the list are both changed after construction: the record must not see the new
    // name, but must still point to the very same list.
    uploaded.Name = "changed";
    props->push_back({"Cube", {}, {}, {}});

    EXPECT_EQ(meta.Map.ID, "id-1");
    EXPECT_EQ(meta.Map.Name, "Kitchen");
    EXPECT_EQ(meta.Props, props);
}

TEST(MapMetaTest, WritesCompactJsonInDeclarationOrderWithZeroDefaults) {
    MapMeta meta({"id-1", "Kitchen"}, std::make_shared<MapMeta::PropList>());
    EXPECT_EQ(Write(meta), R"({"Map":{"ID":"id-1","Name":"Kitchen"},"Props":[]})");

    meta.Props->push_back({"Cube", {0.1f, -2.5f, 3}, {0, 0.70710677f, 0, 0.70710677f}, {1, 1, 1}});
    // A prop with nothing set is still written with all four keys, as an empty name and zeros.
    meta.Props->push_back({});
    // Numbers take the shortest form that reads back as the same float: 3 has no decimal point,
    // and 0.1f is written as 0.1 and not as the longer decimal value it really holds.
    EXPECT_EQ(Write(meta),
              R"({"Map":{"ID":"id-1","Name":"Kitchen"},"Props":[)"
              R"({"Name":"Cube","Position":[0.1,-2.5,3],"Rotation":[0,0.70710677,0,0.70710677],"Scale":[1,1,1]},)"
              R"({"Name":"","Position":[0,0,0],"Rotation":[0,0,0,0],"Scale":[0,0,0]}]})");
}

// Every finite float must come back bit for bit: -0, subnormals and the extremes included.
TEST(MapMetaTest, NumbersReadBackAsTheSameFloat) {
    // Covers the edges by hand: both sides of the border between subnormal and normal numbers, the
    // largest values, the float right after 1, and 16777216, which is 2 to the 24th, beyond which
    // not every integer is a float.
    std::vector<float> values = {0.1f, 1.f / 3, -0.f, 1e-7f, 16777216.f, 123456.789f,
                                 std::numeric_limits<float>::denorm_min(), FLT_MIN, FLT_MAX, -FLT_MAX,
                                 std::nextafter(1.f, 2.f), 3.4028235e38f, 1.17549421e-38f};
    // The seed is fixed, so a failing value turns up again in the next run.
    std::mt19937 random(6);
    while (values.size() < 30000) {
        // Random bits rather than random numbers spread the values over all exponents. Patterns
        // that mean NaN or infinity are dropped, as JSON has no form for them.
        const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (std::isfinite(f)) values.push_back(f);
    }
    // One prop holds ten floats, 3 + 4 + 3, so 30000 values make 3000 round trips with none left
    // over.
    for (size_t i = 0; i + 10 <= values.size(); i += 10) {
        PropInfo prop;
        std::copy_n(values.begin() + i, 3, prop.Position.begin());
        std::copy_n(values.begin() + i + 3, 4, prop.Rotation.begin());
        std::copy_n(values.begin() + i + 7, 3, prop.Scale.begin());
        const MapMeta back = Parse(Write(WithProps({prop})));
        ASSERT_EQ(back.Props->size(), 1u);
        const PropInfo& got = back.Props->front();
        for (int k = 0; k < 3; ++k) {
            // Bits are compared because == would accept 0 for -0.
            ASSERT_EQ(std::bit_cast<uint32_t>(got.Position[k]), std::bit_cast<uint32_t>(prop.Position[k])) << prop.Position[k];
            ASSERT_EQ(std::bit_cast<uint32_t>(got.Scale[k]), std::bit_cast<uint32_t>(prop.Scale[k])) << prop.Scale[k];
        }
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(got.Rotation[k]), std::bit_cast<uint32_t>(prop.Rotation[k])) << prop.Rotation[k];
    }
}

// Any JSON spelling of a number reads as the float nearest to it, as from_chars finds it,
// halfway cases included (ties go to the even float).
TEST(MapMetaTest, NumbersReadAsTheNearestFloat) {
    // 16777217 lies halfway between the floats 16777216 and 16777218 and goes to the first, the
    // even one. With .000000001 added it is past the middle and must go to 16777218, so digits far
    // behind the point still count.
    std::vector<std::string> spellings = {"16777217", "16777217.000000001", "16777216.999999999", "-16777219",
                                          "0.1", "1e-45", "7.006e-46", "3.4028235e38", "1e22", "1e23", "0e400",
                                          "-0.0", "0.00000000000000000000001", "123456789012345678901234567890",
                                          "0.3333333333333333333333333", "1.00000005960464477539062500001",
                                          "1.000000059604644775390625", "9007199254740993", "8.589973e9",
                                          // Nearest double halfway between two floats, though the number is not.
                                          "3.904569457517937e-04", "6.146322630229406e-05", "2.995945420116186e-02",
                                          "1.565603446215391e-02", "-8.545029777451418e-05"};
    std::mt19937 random(6);
    for (int i = 0; i < 20000; ++i) {
        std::string digits = std::to_string(random());
        // Adds up to ten more digits, so that many spellings have more than the nine significant
        // digits that identify a float.
        digits += std::to_string(random()).substr(0, random() % 12);
        // The point may fall before the first digit or after the last one. The two lines that
        // follow turn these into valid JSON, by a leading 0 in the first case and by leaving the
        // point out in the second.
        const size_t point = random() % (digits.size() + 1);
        std::string text = random() % 2 ? "-" : "";
        text += digits.substr(0, point);
        if (text.empty() || text == "-") text += "0";
        if (point < digits.size()) text.append(".").append(digits.substr(point));
        // Exponents run from -40 to 39, so some spellings leave the range of a float. The cast
        // comes before the subtraction because the generator returns an unsigned type, which would
        // wrap below zero.
        if (random() % 2) text.append("e").append(std::to_string(static_cast<int>(random() % 80) - 40));
        spellings.push_back(text);
    }
    for (const std::string& text : spellings) {
        float expected = 0;
        const auto [last, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        // from_chars has to use the whole spelling; if it stopped early, the expected value would
        // belong to a different number.
        ASSERT_EQ(last, text.data() + text.size()) << text;
        MapMeta meta;
        std::string why;
        // The ID is empty here and the text is still read: the record only needs the key to be
        // present.
        const bool read = FromJson(R"({"Map":{"ID":""},"Props":[{"Position":[)" + text + ",0,0]}]}", meta, why);
        // What from_chars finds out of range must be refused by FromJson too, not turned into
        // infinity or zero.
        if (ec == std::errc::result_out_of_range) {
            EXPECT_FALSE(read) << text;
            continue;
        }
        ASSERT_TRUE(read) << why;
        ASSERT_EQ(std::bit_cast<uint32_t>(meta.Props->at(0).Position[0]), std::bit_cast<uint32_t>(expected)) << text;
    }
}

TEST(MapMetaTest, TextsReadBackUnchanged) {
    // The text with a NUL inside gives its length, 3 + 1 + 6 = 10; without it the string would end
    // after "nul".
    const std::vector<std::string> texts = {"", "quote \" and backslash \\", "tab\tline\nreturn\r\b\f",
                                            "\x01\x1f\x7f", "ñandú 日本 🎉", std::string("nul\0inside", 10), "a/b"};
    for (const std::string& text : texts) {
        // The same text goes into all three string fields, so each of them is tested for escaping.
        MapMeta meta({text, text}, std::make_shared<MapMeta::PropList>(MapMeta::PropList{{text, {}, {}, {}}}));
        const MapMeta back = Parse(Write(meta));
        EXPECT_EQ(back.Map.ID, text);
        EXPECT_EQ(back.Map.Name, text);
        EXPECT_EQ(back.Props->at(0).Name, text);
    }
}

TEST(MapMetaTest, RefusesValuesJsonCannotHold) {
    struct Case {
        MapMeta meta;
        std::string why;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The three bad texts break UTF-8 in different ways: 0xFF never occurs in it, 0xC3 lacks the
    // byte that must follow, and ED A0 80 spells a surrogate. Indices in the messages count from
    // 0.
    const std::vector<Case> cases = {
        {WithProps({{"p", {0, NAN, 0}, {}, {}}}), "Props[0].Position[1] is not a finite number"},
        {WithProps({{}, {"p", {}, {0, 0, 0, -inf}, {}}}), "Props[1].Rotation[3] is not a finite number"},
        {WithProps({{"p", {}, {}, {inf, 1, 1}}}), "Props[0].Scale[0] is not a finite number"},
        {MapMeta({"a\xff", "n"}, {}), "Map.ID is not valid UTF-8 text"},
        {MapMeta({"a", "caf\xc3"}, {}), "Map.Name is not valid UTF-8 text"},
        {WithProps({{"\xed\xa0\x80", {}, {}, {}}}), "Props[0].Name is not valid UTF-8 text"},  // a surrogate
    };
    for (const Case& c : cases) {
        // The output is filled beforehand to show that a refused record leaves it alone, even when
        // the bad value comes after parts that could already have been written.
        std::string text = "untouched", why;
        EXPECT_FALSE(ToJson(c.meta, text, why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(text, "untouched");
    }
}

// Keys are taken by name: extra ones are ignored, missing ones keep the record's defaults.
TEST(MapMetaTest, ReadsForeignButMeaningfulTexts) {
    MapMeta minimal = Parse(R"({"Map":{"ID":"a"}})");
    EXPECT_EQ(minimal.Map.ID, "a");
    EXPECT_EQ(minimal.Map.Name, "");
    // A missing "Props" key gives an empty list and not a null pointer, so readers may dereference
    // it without asking.
    ASSERT_NE(minimal.Props, nullptr);
    EXPECT_TRUE(minimal.Props->empty());

    // Puts together what the writer never produces: a byte order mark, white space, another key
    // order, unknown keys with nested values, and exponents in either case.
    MapMeta extra = Parse(
        "\xEF\xBB\xBF {\n  \"Version\": 2, \"Props\": [ {\"Color\": [1, 2], \"Position\": [1, 2e0, -3E-1]} ],\n"
        "  \"Map\": {\"Region\": null, \"Name\": \"n\", \"ID\": \"a\"},\n"
        "  \"More\": {\"x\": [null, true, false, {\"y\": \"\\u00e9\\ud83c\\udf89\"}, [], {}]}\n}\n");
    EXPECT_EQ(extra.Map.ID, "a");
    EXPECT_EQ(extra.Map.Name, "n");
    ASSERT_EQ(extra.Props->size(), 1u);
    const PropInfo& prop = extra.Props->front();
    EXPECT_EQ(prop.Name, "");
    // 2e0 reads as 2 and -3E-1 as -0.3f, while the Color array beside them is skipped.
    EXPECT_EQ(prop.Position, (std::array<float, 3>{1, 2, -0.3f}));
    EXPECT_EQ(prop.Rotation, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(prop.Scale, (std::array<float, 3>{0, 0, 0}));

    EXPECT_EQ(Parse(R"({"\u004dap":{"I\u0044":"\u00e9\/"}})").Map.ID, "é/");
    // Only the numbers the record holds must fit a float.
    EXPECT_EQ(Parse(R"({"Map":{"ID":"a"},"Pn":[1e333333333330,0,0,1]})").Map.ID, "a");
}

// The store's own files are read by a quick path that knows only the written form; any
// other text is read in full. Whatever the quick path takes, the full read takes the same
// way, however the written form is damaged.
TEST(MapMetaTest, TheQuickReadTakesOnlyWhatTheFullReadReadsTheSame) {
    std::vector<MapMeta> records = {
        MapMeta({"3f2a9c4e-1b7d-4e8a-9c21-5d0c7b1e2a4f", "Kitchen"}, std::make_shared<MapMeta::PropList>()),
        MapMeta({"a\"b\\c/é", "tab\there 🎉"},
                std::make_shared<MapMeta::PropList>(MapMeta::PropList{
                    {"Cube", {0.1f, -2.5f, 3}, {0, 0.70710677f, 0, 0.70710677f}, {1, 1, 1}},
                    {"", {-0.f, 1e-45f, 3.4028235e38f}, {1.17549435e-38f, -123456.79f, 16777216, 0.5f}, {}},
                    {"VideoScreen", {4.474761f, -2.9059365f, 0.22092022f}, {}, {0.1f, 0.2f, 0.3f}}})),
    };
    // One scratch list is handed to every read below, quick or full, so what an earlier read left
    // in it must not show in a later result.
    MapMeta::PropList gathered;
    // Comparing the written texts stands in for comparing the records field by field. This works
    // because writing keeps every float apart from every other, the sign of zero included.
    auto same = [](const MapMeta& a, const MapMeta& b) { return Write(a) == Write(b); };
    for (const MapMeta& record : records) {
        const std::string written = Write(record);
        // Starts without a list, so the quick read has to supply one itself.
        MapMeta quick({"kept", ""}, nullptr);
        ASSERT_TRUE(detail::ReadWritten(written, quick, gathered)) << written;
        EXPECT_TRUE(same(quick, record)) << written;

        std::vector<std::string> damaged;
        // Every position gives 16 texts: cut off there, the byte removed, the byte replaced by
        // each of 13 characters, and a space put in. A replacement may equal the original byte,
        // which leaves that text undamaged.
        for (size_t i = 0; i < written.size(); ++i) {
            damaged.push_back(written.substr(0, i));
            damaged.push_back(written.substr(0, i) + written.substr(i + 1));
            for (char c : std::string(" \",]}0e-\\\x80\x01\x7f\xff"))
                damaged.push_back(written.substr(0, i) + c + written.substr(i + 1));
            damaged.push_back(written.substr(0, i) + " " + written.substr(i));
        }
        damaged.push_back(written + " ");
        damaged.push_back(written + "x");
        size_t taken = 0;
        for (const std::string& text : damaged) {
            MapMeta fromQuick({"kept", ""}, nullptr);
            if (!detail::ReadWritten(text, fromQuick, gathered)) {
                // Refusing is always allowed, as the full read takes over, but the record must
                // then be unchanged.
                EXPECT_EQ(fromQuick.Map.ID, "kept") << text;
                continue;
            }
            ++taken;
            MapMeta fromFull;
            std::string why;
            // Text taken by the quick path has to be valid for the full read as well; otherwise
            // the outcome would depend on the route.
            ASSERT_TRUE(detail::ReadAny(text, fromFull, gathered, why)) << text << ": " << why;
            EXPECT_TRUE(same(fromQuick, fromFull)) << text;
        }
        // Digits changed for digits, signs dropped, exponents added: still the written form.
        EXPECT_GT(taken, written.size()) << written;
    }
}

// Descriptions read one after another share a scratch list: each record keeps a list of its
// own, of exactly its size, whatever is read after it.
TEST(MapMetaTest, RecordsReadInARowKeepTheirOwnProps) {
    // The counts include equal neighbours, a drop to zero and a rise after it, the places where
    // props left over from the previous read would show.
    const std::vector<size_t> counts = {3, 3, 1, 0, 5, 5, 2};
    // Appended, not added: GCC 12 at -O3 warns (-Wrestrict) on "P" + std::to_string(n).
    auto name = [](size_t n, size_t i) {
        std::string out = "P";
        out += std::to_string(n);
        out += '.';
        out += std::to_string(i);
        return out;
    };
    // All records are read before any is checked, so a later read that disturbed an earlier record
    // would be noticed.
    std::vector<MapMeta> read;
    for (size_t n = 0; n < counts.size(); ++n) {
        MapMeta::PropList props;
        for (size_t i = 0; i < counts[n]; ++i)
            props.push_back({name(n, i), {float(i), 0, 0}, {}, {}});
        read.push_back(Parse(Write(WithProps(props))));
    }
    for (size_t n = 0; n < counts.size(); ++n) {
        SCOPED_TRACE(n);
        const MapMeta::PropList& props = *read[n].Props;
        ASSERT_EQ(props.size(), counts[n]);
        // The capacity must match too, so no spare memory stays with a record. A list grown by
        // doubling would keep room for 8 when it holds 5.
        EXPECT_EQ(props.capacity(), counts[n]);
        for (size_t i = 0; i < counts[n]; ++i) {
            EXPECT_EQ(props[i].Name, name(n, i));
            EXPECT_EQ(props[i].Position[0], float(i));
        }
    }
}

// Pairs a text with the complete message expected for it. The message is compared in full, so any
// change of wording in the reader has to be made here too.
struct BadText {
    std::string text;
    std::string why;
    // gtest finds this function by argument lookup and prints the JSON text when a case fails;
    // without it the parameter would be shown as raw bytes.
    friend void PrintTo(const BadText& bad, std::ostream* out) { *out << bad.text; }
};

class MapMetaBadTextTest : public ::testing::TestWithParam<BadText> {};

TEST_P(MapMetaBadTextTest, IsRefusedSayingWhatIsWrong) {
    MapMeta meta({"kept", "kept"}, std::make_shared<MapMeta::PropList>());
    // This second owner keeps the original list alive, so the pointer comparison at the end cannot
    // be misled by a new list at the same address.
    const auto props = meta.Props;
    std::string why;
    EXPECT_FALSE(FromJson(GetParam().text, meta, why));
    EXPECT_EQ(why, GetParam().why);
    EXPECT_EQ(meta.Map.ID, "kept");
    EXPECT_EQ(meta.Props, props);
}

// A complete, valid prop. Placed ahead of a bad one it shows that the index in the message moves
// on to Props[1].
const std::string kProp = R"({"Name":"p","Position":[0,0,0],"Rotation":[0,0,0,1],"Scale":[1,1,1]})";

// Byte offsets count from 0, and text cut short is reported at its end:
// {"Map":{"ID":"a"},"Props":[ has 27 bytes and gives byte 27. A syntax error outranks a wrong type
// found earlier, so {"Map":[1] garbage is reported as broken JSON at byte 11 and not as a Map of
// the wrong type. Case names come from the message, and gtest wants them unique, so a new case
// needs a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, MapMetaBadTextTest,
    ::testing::Values(
        // Not JSON, or cut short.
        BadText{"", "not valid JSON: unexpected end at byte 0"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Name":"p","Posi)", "not valid JSON: unterminated string at byte 44"},
        BadText{R"({"Map":{"ID":"a"},"Props":[)", "not valid JSON: unexpected end at byte 27"},
        BadText{R"({"Map":{"ID":"a"}} x)", "not valid JSON: text after the end of the object at byte 19"},
        BadText{std::string(R"({"Map":{"ID":"a"}})") + '\0', "not valid JSON: text after the end of the object at byte 18"},
        BadText{R"({"Map":{"ID":"a",}})", "not valid JSON: expected a key at byte 17"},
        BadText{R"({"Map":{"ID":tru}})", "not valid JSON: unexpected character at byte 13"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Position":[NaN,0,0]}]})", "not valid JSON: unexpected character at byte 40"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Position":[01,0,0]}]})", "not valid JSON: expected ',' or ']' at byte 41"},
        BadText{"{\"Map\":{\"ID\":\"caf\xc3\"}}", "not valid JSON: text that is not UTF-8 at byte 17"},
        BadText{"{\"Map\":{\"ID\":\"a\tb\"}}", "not valid JSON: control character in a string at byte 15"},
        BadText{R"({"Map":{"ID":"\ud800"}})", "not valid JSON: unpaired surrogate at byte 20"},
        BadText{R"({"Map":{"ID":"a"},"x":[[{"y":]]})", "not valid JSON: unexpected character at byte 29"},
        // Not JSON after a key of the wrong type, or after a record that describes no map.
        BadText{R"({"Map":[1] garbage)", "not valid JSON: expected ',' or '}' at byte 11"},
        BadText{R"({"Map":{"ID":"a"},"Props":{})", "not valid JSON: unexpected end at byte 28"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Scale":[]}]}])", "not valid JSON: text after the end of the value at byte 41"},
        BadText{R"({"Map":{"Name":"n"})", "not valid JSON: unexpected end at byte 19"},
        // Keys of the wrong type.
        BadText{"[" + kProp + "]", "expected a JSON object, got an array"},
        BadText{R"({"Map":"a"})", "Map: expected an object, got a string"},
        BadText{R"({"Map":{"ID":7}})", "Map.ID: expected a string, got a number"},
        BadText{R"({"Map":{"ID":"a","Name":["n"]}})", "Map.Name: expected a string, got an array"},
        BadText{R"({"Map":{"ID":"a"},"Props":{}})", "Props: expected an array, got an object"},
        BadText{R"({"Map":{"ID":"a"},"Props":[1]})", "Props[0]: expected an object, got a number"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Name":null}]})", "Props[0].Name: expected a string, got null"},
        BadText{R"({"Map":{"ID":"a"},"Props":[)" + kProp + R"(,{"Scale":[1,1,"1"]}]})",
                "Props[1].Scale[2]: expected a number, got a string"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Rotation":true}]})",
                "Props[0].Rotation: expected an array of 4 numbers, got a boolean"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Position":[1e39,0,0]}]})",
                "Props[0].Position[0]: 1e39 is out of single-precision range"},
        // Arrays of the wrong length.
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Position":[0,0]}]})",
                "Props[0].Position: expected an array of 3 numbers, got 2"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Rotation":[0,0,0,1,0]}]})",
                "Props[0].Rotation: expected an array of 4 numbers, got 5"},
        BadText{R"({"Map":{"ID":"a"},"Props":[{"Scale":[]}]})", "Props[0].Scale: expected an array of 3 numbers, got 0"},
        // Not a description of any map.
        BadText{R"({"Props":[]})", "missing key \"Map\""},
        BadText{R"({"Map":{"Name":"n"},"Props":[]})", "Map: missing key \"ID\""}),
    // Each case is named after what it must say.
    [](const auto& info) { return retablo::testing::CaseName(info.param.why); });

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
