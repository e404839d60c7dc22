// Pictures of a run: --shots at failed expects and at the end, --video at a rate of game
// time, and folders or files that cannot be written.
#include "app/Scenario.h"
#include "platform/media/VideoCodecs.h"
#include "platform/media/VideoFrames.h"
#include "platform/render/Camera.h"
#include "platform/render/Png.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace retablo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A camera that shows its dark blue background.
const bool registeredPictureRoom = SceneManager::RegisterExtra("FixturePictureRoom", [] {
    GameObject& cam = GameObject::Create("Camera");
    // Blue of 0.2 is 0.2 * 255 = 51 in a picture, the number the tests look for.
    cam.AddComponent<Camera>().backgroundColor = Color{0, 0, 0.2f, 1};
});

// Runs scenarios with picture options in a temporary folder of its own, so a test can list exactly
// which files a run made.
class RunPicturesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = fs::path(::testing::TempDir()) /
                 ("pictures-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The video test reads frames through VideoFrames, so that is closed before the folder
        // with the video goes; the engine is taken down last, as it was set up first.
        VideoFrames::Close();
        fs::remove_all(folder);
        EngineTest::TearDown();
    }
    // The name decides how the text is run: "-" feeds it line by line as typed input, any other
    // name runs it as a whole file. Picture files are named after it too.
    testing::ScenarioResult Run(const std::string& text, PictureOptions pictures, const std::string& name = "check.scenario") {
        RunOptions options;
        options.pictures = std::move(pictures);
        std::ostringstream out, err;
        int status;
        {
            // The inner block destroys the runner before the log is captured and the streams are
            // read, so whatever it does on its way out is part of the result.
            ScenarioRunner runner(options, out, err);
            if (name == "-") {
                std::istringstream in(text);
                status = runner.RunInteractive(in, name);
            } else {
                status = runner.RunText(text, name);
            }
        }
        Timeline::CaptureLog();
        return {status, out.str(), err.str()};
    }
    // Names only, not those in subfolders. The set is sorted, so ElementsAre must list them in
    // alphabetical order.
    std::set<std::string> Files(const fs::path& dir) const {
        std::set<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    fs::path folder;
};

constexpr const char* kScenario =
    "screen 40 30\nscene FixturePictureRoom\nframes 2\nexpect Camera.active false\nframes 1\n";

TEST_F(RunPicturesTest, ShotsAtAFailedExpectAndAtTheEndNamedForTheScenario) {
    const fs::path shots = folder / "shots" / "new";  // made when missing
    // Only the file's name without folders and extension is used: "some/where/check.scenario"
    // gives "check". The options are the folder for shots, the video file and the video's rate.
    auto r = Run(kScenario, {shots.string(), "", 30}, "some/where/check.scenario");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(Files(shots), ::testing::ElementsAre("check-4.png", "check-end.png"));
    std::ifstream in(shots / "check-4.png", std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngImage image;
    std::string why;
    ASSERT_TRUE(DecodePng(bytes, image, why)) << why;
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    // Byte 2 is the blue of the top left pixel.
    EXPECT_EQ(image.pixels[2], 51);  // the camera's background

    // Clearing the folder keeps the first run's pictures out of the second list; a run from "-" is
    // named stdin.
    fs::remove_all(shots);
    r = Run("scene FixturePictureRoom\nframes 1\n", {shots.string(), "", 30}, "-");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Files(shots), ::testing::ElementsAre("stdin-end.png"));
}

TEST_F(RunPicturesTest, AFolderThatCannotBeWrittenStopsTheRunBeforeAnyFrame) {
    // A path below a plain file cannot be created whatever the user's rights are, so this fails
    // for root as well.
    std::ofstream(folder / "plain-file") << "x";
    const std::string under = (folder / "plain-file" / "inside").string();
    // The third case differs from the shots folder of the test above: a missing folder is made for
    // shots but not for a video.
    for (PictureOptions p : {PictureOptions{under, "", 30}, PictureOptions{"", under + "/run.mp4", 30},
                             PictureOptions{"", (folder / "gone" / "run.mp4").string(), 30}}) {
        auto r = Run("note started\nscene FixturePictureRoom\nframes 1\n", p);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("cannot write"));
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("started")));
    }
    // A refused run leaves nothing behind, so "gone" must not have been created.
    EXPECT_THAT(Files(folder), ::testing::ElementsAre("plain-file"));
}

TEST_F(RunPicturesTest, APictureThatCannotBeWrittenLosesNothingOfTheRun) {
    const fs::path shots = folder / "shots";
    fs::create_directories(shots / "check-end.png");  // a folder where the end picture goes
    // No name is given, so the default check.scenario makes the end picture check-end.png, where
    // the folder stands in the way.
    auto r = Run("scene FixturePictureRoom\nnote before\nframes 1\nnote after\n", {shots.string(), "", 30});
    EXPECT_EQ(r.status, 2);  // the run held, but a picture asked for is missing
    EXPECT_THAT(r.out, HasSubstr("note: before"));
    EXPECT_THAT(r.out, HasSubstr("note: after"));
    EXPECT_THAT(r.err, HasSubstr("check-end.png: cannot write the picture"));
}

// Half a second of game time at 30 frames a second is frames 0 to 15, however long the
// run's own frames last; an odd screen is padded to even.
struct VideoCase {
    std::string name;
    std::string dt;
    int frames;
    int fps;
    // The length in game time times the rate, plus one for frame 0: 5 * 0.1 s * 30 + 1 = 16, and
    // 10 * 0.05 s * 4 + 1 = 3.
    uint64_t written;
};
class RunVideo : public RunPicturesTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(RunVideo, WritesAFrameForEachStepOfGameTime) {
    const VideoCase& c = GetParam();
    const std::string video = (folder / "run.mp4").string();
    // 33 by 21 is odd both ways, so the file must come out as 34 by 22.
    auto r = Run("screen 33 21\nscene FixturePictureRoom\ndt " + c.dt + "\nframes " + std::to_string(c.frames) + "\n",
                 {"", video, c.fps});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Files(folder), ::testing::ElementsAre("run.mp4"));  // nothing left beside it
    VideoFileInfo info;
    std::string why;
    ASSERT_TRUE(LoadVideoCodecs().ReadInfo(video, info, why)) << why;
    EXPECT_EQ(info.width, 34);
    EXPECT_EQ(info.height, 22);
    EXPECT_EQ(info.rate, c.fps);
    EXPECT_EQ(info.frames, c.written);
    // Frames count from 0, so the last of 16 is number 15; reading it shows that the end of the
    // file can be decoded.
    const VideoFrame* last = VideoFrames::Frame(video, static_cast<int64_t>(c.written) - 1, why);
    ASSERT_NE(last, nullptr) << why;
    // Row 10, column 16, the middle of the 33 by 21 screen, with rows 34 pixels wide after padding
    // and four bytes a pixel: (10 * 34 + 16) * 4 = 1424.
    const uint8_t* p = last->rgba.data() + (10 * 34 + 16) * 4;
    // Video compression shifts colours slightly, so red and blue are compared within 12 of the
    // background's 0 and 51.
    EXPECT_NEAR(p[0], 0, 12);
    EXPECT_NEAR(p[2], 51, 12);
}

// In the second case each game frame spans three video frames, so pictures must be repeated; in
// the third the video is slower than the game, so most game frames are left out.
INSTANTIATE_TEST_SUITE_P(Rates, RunVideo, ::testing::Values(
    VideoCase{"short_frames", "0.016666666666666666", 30, 30, 16},
    VideoCase{"frames_longer_than_the_videos", "0.1", 5, 30, 16},
    VideoCase{"another_rate", "0.05", 10, 4, 3}),
    testing::ByName());

}  // namespace
}  // namespace retablo
