// Libraries loaded on first use: a module that cannot be loaded is one error line naming
// it, and the run goes on without what it gives.
#include "tests/CaseName.h"
#include "tests/app/CommandLine.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::ProgramTest;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct BrokenModuleCase {
    std::string name;
    std::string module;    // the file that is no module
    std::string scenario;  // says `note after` once the module was asked for
    int status;
    std::vector<std::string> errors;  // each said once
    bool shot;                        // a.png is written
};

class BrokenModule : public ProgramTest, public ::testing::WithParamInterface<BrokenModuleCase> {};

TEST_P(BrokenModule, IsOneErrorLineAndTheRunGoesOn) {
    const BrokenModuleCase& c = GetParam();
    Write("modules/" + c.module, "x");
    Write("in.scenario", c.scenario);
    const auto run = Run("run - --data data < in.scenario", "RETABLO_MODULE_DIR='" + dir + "/modules'");
    EXPECT_EQ(run.status, c.status) << run.err;
    // Each failure is said once, however many pictures, models or texts asked for the module:
    // the module's own on the timeline, a line's on standard error.
    const std::string said = run.out + run.err;
    EXPECT_EQ(Count(said, "cannot load the module " + c.module), c.errors.size()) << said;
    for (const std::string& e : c.errors) EXPECT_THAT(said, HasSubstr(e));
    EXPECT_THAT(run.out, HasSubstr("note: after"));
    EXPECT_EQ(std::filesystem::exists(dir + "/a.png"), c.shot);
}

INSTANTIATE_TEST_SUITE_P(Modules, BrokenModule, ::testing::Values(
    // Every text of the launcher goes undrawn; the picture is written without them.
    BrokenModuleCase{"font", "libretablo_font.so", "scene AllSamplesLauncher\nframes 1\nshot a.png\nframes 1\nshot a.png\nnote after\n",
                     0, {"] error: cannot load the module libretablo_font.so: "}, true},
    // The guide's body parts and the demos' model are each a model: one line for them all.
    BrokenModuleCase{"model", "libretablo_model.so", "scene BodyGuide\nframes 2\nscene SurfaceTracking\nframes 2\nnote after\n",
                     0, {"] error: cannot load the module libretablo_model.so: "}, false},
    // The guide's art pictures go undrawn (said once); the shot itself fails, saying why.
    BrokenModuleCase{"picture", "libretablo_picture.so", "scene BodyGuide\nframes 1\nnote after\nshot a.png\n", 2,
                     {"; art pictures are not drawn", "a.png: cannot write the picture: cannot load the module libretablo_picture.so: "},
                     false}),
    testing::ByName());

}  // namespace
}  // namespace retablo
