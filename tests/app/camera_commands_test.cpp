// The camera commands: frames from a folder of pictures reach the real tracker at the app's
// game time, the guide hears found and lost as it hears them from scenario lines, and the
// input's end, its bad frames and bad files are said, at check time where they can be.
#include "tests/CaseName.h"
#include "tests/app/CommandLine.h"
#include "tests/platform/ar/WarpedFrames.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <gmock/gmock.h>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace retablo::testing::frames;
namespace fs = std::filesystem;

// Through the program, which finds the target pictures among the assets beside it.
class CameraCommands : public testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        dir = ProgramTest::dir;
        fs::create_directories(dir / "frames");
        // Six frames of the skeletal system's target held up in front of the camera, moving a
        // little, then three of the room without it: 0.3 s at 30 frames a second.
        const Image oseo = Picture("oseo");
        for (int i = 0; i < 9; ++i) {
            cv::Mat frame = i < 6 ? Warp(oseo, Placement({oseo.width, oseo.height}, {320.0 + i, 240}, 0.6, 0, 0), Clutter(5))
                                  : Clutter(5);
            Save(frame, "frames/" + std::to_string(1000 + i) + ".png");
        }
    }
    testing::ProgramRun RunScenario(const std::string& text) {
        Write("test.scenario", text);
        return Run("run test.scenario --data data");
    }
    void Save(cv::Mat rgb, const std::string& name) {
        cv::cvtColor(rgb, rgb, cv::COLOR_RGB2BGR);
        cv::imwrite((dir / name).string(), rgb);
    }
    fs::path dir;
};

TEST_F(CameraCommands, TheRealTrackerFindsFollowsAndLosesATargetInFramesFromAFolder) {
    const std::string frames = (dir / "frames").string();
    const auto r = RunScenario("tracker real\ncamera " + frames +
                               "\n"
                               "scene BodyGuide\n"
                               "frames 2\n"
                               "expect log Load target {id = 3, name = oseo, size = (0.2, 0.3)} into ImageTracker => True\n"
                               "expect log Found target {id = 3, name = oseo}\n"
                               "expect ImageTarget-Oseo.ImageTargetController.tracked true\n"
                               "expect ImageTarget-Respiratorio.ImageTargetController.tracked false\n"
                               "expect Body.parent Sistema_Oseo\n"
                               // 0.21 m wide, drawn 0.6 of its 420 pixels wide by a camera of 60 degrees over 480.
                               "dump ImageTarget-Oseo.ImageTargetController.posePosition\n"
                               "expect no-log Lost target {id = 3, name = oseo}\n"
                               "wait 0.18\n"
                               "expect log Lost target {id = 3, name = oseo}\n"
                               "expect Body.activeInHierarchy false\n"
                               "expect no-log Camera input ended: " + frames + "\n"
                               "wait 0.1\n"
                               "expect log Camera input ended: " + frames + "\n");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    // One found and one lost: the target was followed from frame to frame, not found anew.
    size_t founds = 0;
    for (size_t at = r.out.find("Found target"); at != std::string::npos; at = r.out.find("Found target", at + 1)) ++founds;
    EXPECT_EQ(founds, 1u) << r.out;
}

// The simulated camera's picture shows the pictures a world file places: the phone looking
// at the skeletal system's target on a wall half a metre ahead finds it, and loses it when
// it turns away.
TEST_F(CameraCommands, TheSimulatedPictureShowsAWorldFilesTargetsToTheRealTracker) {
    Write("world.json",
          R"({"targets": [{"name": "oseo", "position": [0, 1.5, 0.5], "rotation": [-0.7071068, 0, 0, 0.7071068],)"
          R"( "size": [0.21, 0.297]}]})");
    const auto r = RunScenario("tracker real\nworld world.json\nscene BodyGuide\nframes 3\n"
                               "expect log Found target {id = 3, name = oseo}\n"
                               "dump ImageTarget-Oseo.ImageTargetController.posePosition\n"
                               "device 0 1.5 0 90 0 0\nframes 2\n"
                               "expect log Lost target {id = 3, name = oseo}\n");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    const std::string dumped = "ImageTarget-Oseo.ImageTargetController.posePosition = ";
    const auto at = r.out.find(dumped);
    ASSERT_NE(at, std::string::npos) << r.out;
    double x, y, z;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + dumped.size(), "%lf %lf %lf", &x, &y, &z), 3);
    EXPECT_NEAR(z, 0.5, 0.01);
    EXPECT_NEAR(x, 0, 0.01);
    EXPECT_NEAR(y, 0, 0.01);
}

std::vector<double> Dumped(const std::string& out, const std::string& path, int count) {
    const std::string line = path + " = ";
    const auto at = out.find(line);
    if (at == std::string::npos) return {};
    std::vector<double> v(static_cast<size_t>(count));
    std::istringstream in(out.substr(at + line.size()));
    for (double& x : v) in >> x;
    return in ? v : std::vector<double>{};
}

// Under the real tracker, a found target's object stands where the picture is: the phone,
// turned a little, sees a picture hung askew on a wall, and the object takes the place and
// the turn that the world file prints it with.
TEST_F(CameraCommands, TheRealTrackerPlacesAFoundTargetsObjectWhereItsPictureIs) {
    // Turned 20 degrees about up, then stood up to face the phone (-90 about x).
    const glm::quat printed = glm::angleAxis(glm::radians(20.f), glm::vec3(0, 1, 0)) *
                              glm::angleAxis(glm::radians(-90.f), glm::vec3(1, 0, 0));
    Write("world.json", fmt::format(R"({{"targets": [{{"name": "oseo", "position": [0.06, 1.46, 0.55],)"
                                    R"( "rotation": [{}, {}, {}, {}], "size": [0.21, 0.297]}}]}})",
                                    printed.x, printed.y, printed.z, printed.w));
    const auto r = RunScenario("tracker real\nworld world.json\ndevice 0 1.5 0 8 4 0\nscene BodyGuide\nframes 3\n"
                               "expect log Found target {id = 3, name = oseo}\n"
                               "dump ImageTarget-Oseo.position\ndump ImageTarget-Oseo.rotation\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const auto p = Dumped(r.out, "ImageTarget-Oseo.position", 3);
    const auto q = Dumped(r.out, "ImageTarget-Oseo.rotation", 4);
    ASSERT_EQ(p.size(), 3u) << r.out;
    ASSERT_EQ(q.size(), 4u) << r.out;
    EXPECT_NEAR(p[0], 0.06, 0.01);
    EXPECT_NEAR(p[1], 1.46, 0.01);
    EXPECT_NEAR(p[2], 0.55, 0.01);
    const double dot = std::abs(q[0] * printed.x + q[1] * printed.y + q[2] * printed.z + q[3] * printed.w);
    EXPECT_LT(2 * std::acos(std::min(1.0, dot)) * 180 / M_PI, 2.0) << r.out;
}

// Frames from outside are the camera picture of every scene that shows one, the map tool's
// included, scaled to cover the screen as a phone shows its camera: a frame red on its left
// half and blue on its right shows the two halves meeting in the middle of the screen, and
// none of the simulated world.
TEST_F(CameraCommands, TheCameraPictureShowsTheInputsFrames) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(220, 30, 30));
    frame(cv::Rect(320, 0, 320, 480)).setTo(cv::Scalar(30, 30, 220));
    Save(frame, "halves.png");
    for (const char* scene : {"BodyGuide", "SparseSpatialMap"}) {
        SCOPED_TRACE(scene);
        const auto r = RunScenario("screen 360 640\ncamera halves.png\nscene " + std::string(scene) + "\nframes 2\nshot out.png\n");
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        cv::Mat shot = cv::imread((dir / "out.png").string());
        ASSERT_EQ(shot.size(), cv::Size(360, 640));
        // Rows away from the interface's bars, either side of the middle.
        for (int y : {160, 500}) {
            const cv::Vec3b left = shot.at<cv::Vec3b>(y, 150), right = shot.at<cv::Vec3b>(y, 210);  // BGR
            EXPECT_GT(left[2], 180) << "at row " << y;
            EXPECT_LT(left[0], 80) << "at row " << y;
            EXPECT_GT(right[0], 180) << "at row " << y;
            EXPECT_LT(right[2], 80) << "at row " << y;
        }
    }
}

TEST_F(CameraCommands, OtherFilesAndBadFramesAreSaidAndTheRunGoesOn) {
    std::ofstream(dir / "frames" / "notes.txt") << "not a picture";
    std::ofstream(dir / "frames" / "1001.png") << "damaged";
    Save(Clutter(2, {320, 240}), "frames/1003.png");
    const std::string frames = (dir / "frames").string();
    const auto r = RunScenario("tracker real\ncamera " + frames + "\nscene BodyGuide\nwait 0.5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("warning: Camera input " + frames + ": skipped notes.txt, not a PNG or JPEG picture"));
    EXPECT_THAT(r.out, HasSubstr("1001.png cannot be used: not a PNG or JPEG picture"));
    EXPECT_THAT(r.out, HasSubstr("1003.png cannot be used: it is 320x240 pixels, not 640x480 as the frames before"));
    EXPECT_THAT(r.out, HasSubstr("log: Camera input ended: " + frames));
}

TEST_F(CameraCommands, AVideoPlaysAtItsOwnRateAndEndsOnItsLastFrame) {
    const std::string video = std::string(RETABLO_SOURCE_DIR) + "/assets/Videos/demo.mp4";
    // Four seconds at 30 a second: the last frame is reached at 3.967 s, the end after it.
    const auto r = RunScenario("dt 0.05\ntracker real\ncamera " + video + "\nscene BodyGuide\nwait 3.9\nexpect no-log Camera input ended: " +
                               video + "\nwait 0.2\nexpect log Camera input ended: " + video + "\n");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("cannot be used")));
}

struct Refused {
    const char* name;
    std::string text, why;
};

class CameraRefusals : public CameraCommands, public ::testing::WithParamInterface<Refused> {};

INSTANTIATE_TEST_SUITE_P(
    AtCheckTime, CameraRefusals,
    ::testing::Values(
        Refused{"target_line_under_real", "tracker real\nscene BodyGuide\ntarget found ImageTarget-Oseo\n",
                "test.scenario:3: target found is for a scripted tracker"},
        Refused{"no_such_file", "camera /no/such/frames\n", "test.scenario:1: /no/such/frames: no such file or folder"},
        Refused{"empty_folder", "camera @EMPTY\n", "the folder holds no PNG or JPEG picture"},
        Refused{"not_a_video", "camera @TEXT\n", "notes.txt: not a PNG or JPEG picture, a folder of them or a video"},
        Refused{"bad_intrinsics", "camera intrinsics 0 500 320 240\n", "FX and FY must be above 0"},
        Refused{"unknown_tracker", "tracker magic\n", "\"magic\" is neither real nor scripted"}),
    testing::ByName());

TEST_P(CameraRefusals, StopTheRunWithStatusTwoBeforeAnyFrame) {
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "notes.txt") << "text";
    std::string text = GetParam().text;
    for (auto [word, path] : {std::pair{"@EMPTY", dir / "empty"}, std::pair{"@TEXT", dir / "notes.txt"}})
        if (auto at = text.find(word); at != std::string::npos) text.replace(at, std::strlen(word), path.string());
    const auto r = RunScenario(text);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(GetParam().why));
    EXPECT_THAT(r.out, Not(HasSubstr("[1 ")));
}

TEST_F(CameraCommands, ScriptedStaysTheDefaultAndTargetLinesWorkAfterTrackerScripted) {
    const auto r = RunScenario("tracker real\ntracker scripted\nscene BodyGuide\nframes 1\ntarget found ImageTarget-Oseo\n"
                               "expect log Found target {id = 3, name = oseo}\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace retablo
