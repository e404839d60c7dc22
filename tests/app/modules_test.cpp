// Libraries loaded on first use: a module that cannot be loaded is one error line naming
// it, and the run goes on without what it gives.
#include "tests/CaseName.h"
#include "tests/app/CommandLine.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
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

// The program itself, not only the tests' build of it, reaches every module through its
// interface: physics, models, text, PNG and JPEG, the video encoder, the image tracker.
TEST_F(ProgramTest, TheProgramWorksThroughEveryModuleItLoads) {
    Write("all.scenario",
          "scene SpatialMap_Dense_BallGame\nframes 30\ntouch began 540 960\nframes 1\ntouch ended 540 960\nframes 30\n"
          "expect @UIController.balls.count 1\nscene SurfaceTracking\nframes 2\nshot a.png\nshot a.jpg 90 160\n");
    auto run = Run("run all.scenario --data data --video run.mp4 --video-fps 10");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("cannot load the module")));
    EXPECT_EQ(Read(dir + "/a.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(Read(dir + "/a.jpg").substr(0, 2), "\xff\xd8");
    EXPECT_EQ(Read(dir + "/run.mp4").substr(4, 4), "ftyp");
    // A picture found in itself.
    const std::string target = std::string(RETABLO_SOURCE_DIR) + "/assets/Targets/circulatorio.png";
    auto track = Run("track '" + target + "' '" + target + "'");
    EXPECT_EQ(track.status, 0) << track.out << track.err;
}

}  // namespace
}  // namespace retablo
