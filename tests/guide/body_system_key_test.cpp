// The body-system key and the narration's clip names, on the corner cases of "_".
#include "guide/AudioSystem.h"
#include "guide/BodySystemKey.h"
#include "tests/CaseName.h"

#include <gtest/gtest.h>

#include <optional>

namespace BodyGuide {
namespace {

struct KeyCase {
    const char* name;
    std::optional<std::string_view> key;
};

class Key : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Key, IsTheSecondPieceOfTheNameSplitAtEveryUnderscore) { EXPECT_EQ(BodySystemKey(GetParam().name), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(Names, Key,
                         ::testing::Values(KeyCase{"Sistema_Oseo", "Oseo"},               // one "_": up to the end
                                           KeyCase{"Paginado_Oseo_Parte2", "Oseo"},       // the rest is ignored
                                           KeyCase{"Sistema__Oseo", ""},                  // two in a row: empty key
                                           KeyCase{"Sistema_", ""},                       // ends on its "_"
                                           KeyCase{"_Oseo", "Oseo"},                      // empty first piece
                                           KeyCase{"Sistema", std::nullopt},              // no "_": no key
                                           KeyCase{"", std::nullopt}),
                         retablo::testing::ByName());

TEST(SameBodySystem, MatchesEqualKeysExactlyAndNothingWithoutAKey) {
    EXPECT_TRUE(SameBodySystem("Sistema_Oseo", "Paginado_Oseo"));
    EXPECT_TRUE(SameBodySystem("Sistema_Oseo_X", "Paginado_Oseo"));
    EXPECT_FALSE(SameBodySystem("Sistema_Oseo", "Paginado_oseo"));  // case counts
    EXPECT_FALSE(SameBodySystem("Sistema_Oseo", "Paginado_Oseos"));
    EXPECT_TRUE(SameBodySystem("a__b", "c_"));                      // two empty keys are equal
    EXPECT_FALSE(SameBodySystem("Oseo", "Oseo"));                   // no key matches nothing, itself included
    EXPECT_FALSE(SameBodySystem("Oseo", "Sistema_Oseo"));
}

struct ClipCase {
    const char* system;
    std::optional<std::string> main;
};

class ClipNames : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipNames, TheMainClipIsTheTitleClipsFirstTwoPieces) {
    EXPECT_EQ(MainClipName(TitleClipName(GetParam().system)), GetParam().main);
}

INSTANTIATE_TEST_SUITE_P(Systems, ClipNames,
                         ::testing::Values(ClipCase{"Sistema_Oseo", "Sistema_Oseo"},
                                           ClipCase{"Oseo", "Oseo_Titulo"},                // a single word
                                           ClipCase{"Sistema_Oseo_Craneo", "Sistema_Oseo"},
                                           ClipCase{"Sistema_", "Sistema_"}),
                         [](const auto& info) { return retablo::testing::CaseName(info.param.system); });

TEST(ClipNames, ATitleWithoutUnderscoreHasNoMainClip) { EXPECT_EQ(MainClipName("Titulo"), std::nullopt); }

}  // namespace
}  // namespace BodyGuide
