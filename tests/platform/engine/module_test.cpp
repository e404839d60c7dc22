// Modules loaded on first use: found beside the program, or a clear error naming them.
#include "platform/engine/Module.h"

#include "platform/media/VideoCodecs.h"
#include "tests/CaseName.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

// Loads a shared library of codecs through Module and checks that it opens at the first request
// for its interface, not at construction, and that later requests give the same object. The
// parameterised cases then make loading fail in different ways and expect a ModuleError that names
// the file and the reason.
TEST(ModuleTest, TheVideoModuleLoadsOnFirstUseAndGivesItsInterface) {
    Module m("libretablo_ffmpeg.so", "retablo_ffmpeg_module", kVideoCodecsVersion);
    EXPECT_FALSE(m.loaded());
    VideoCodecs& codecs = m.Interface<VideoCodecs>();
    EXPECT_TRUE(m.loaded());
    EXPECT_EQ(&m.Interface<VideoCodecs>(), &codecs);
    EXPECT_EQ(&LoadVideoCodecs(), &codecs);  // one module, however many ask for it
}

// says is the part of the message that tells this failure from the others.
struct Unloadable {
    std::string name, file, entry;
    int version;
    std::string says;
};
class UnloadableModule : public ::testing::TestWithParam<Unloadable> {};

TEST_P(UnloadableModule, ThrowsNamingTheModuleAndWhy) {
    const Unloadable& u = GetParam();
    Module m(u.file, u.entry, u.version);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a failure is not remembered as a success
        try {
            m.Interface<VideoCodecs>();
            // Reached only if nothing was thrown; it records the failure and lets the loop go on.
            ADD_FAILURE() << "loaded";
        } catch (const ModuleError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("cannot load the module " + u.file + ": "));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(u.says));
        }
        EXPECT_FALSE(m.loaded());
    }
}

// The last two cases name the real library, so they fail on its entry point or version, not on
// finding it.
INSTANTIATE_TEST_SUITE_P(Cases, UnloadableModule, ::testing::Values(
    Unloadable{"missing", "libretablo_nothing.so", "entry", 1, "not found in "},
    Unloadable{"no_entry_point", "libretablo_ffmpeg.so", "no_such_entry", kVideoCodecsVersion,
               "it has no entry point no_such_entry"},
    Unloadable{"other_version", "libretablo_ffmpeg.so", "retablo_ffmpeg_module", kVideoCodecsVersion + 1,
               "it does not give version"}),
    testing::ByName());

}  // namespace
}  // namespace retablo
