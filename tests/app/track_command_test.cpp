// retablo track: a picture found in a frame made here, with its corners and pose, and bad
// input refused with status 2 before anything is looked for.
#include "app/TrackCommand.h"
#include "tests/platform/ar/WarpedFrames.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using namespace retablo::testing::frames;
namespace fs = std::filesystem;

// Makes one frame with the card at a known place and one with clutter only, then runs the command
// on them in this process.
class TrackCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("retablo-track-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const Image card = Picture("namecard");
        truth = Placement({card.width, card.height}, {330, 250}, 0.8, 15, 30);
        cv::Mat frame = Warp(card, truth, Clutter(4));
        // OpenCV writes pictures in blue, green, red order; without the swap the card would be
        // saved with red and blue exchanged.
        cv::cvtColor(frame, frame, cv::COLOR_RGB2BGR);
        cv::imwrite((dir / "frame.jpg").string(), frame, {cv::IMWRITE_JPEG_QUALITY, 95});
        cv::imwrite((dir / "empty.png").string(), Clutter(9));
    }
    void TearDown() override { fs::remove_all(dir); }
    int Run(TrackOptions o) {
        // The streams belong to the fixture and are used again for each run, so old text must go
        // before output is compared whole.
        out.str("");
        err.str("");
        return RunTrackCommand(o, out, err);
    }
    fs::path dir;
    // The placement the frame was made with, against which the found corners are measured.
    cv::Matx33d truth;
    std::ostringstream out, err;
};

TEST_F(TrackCommand, FoundGivesHomographyCornersAndPoseAsOneJsonLine) {
    // In order: target, frame, width in metres, camera intrinsics (none given) and JSON output.
    TrackOptions o{kTargets + "namecard.png", (dir / "frame.jpg").string(), 0.088, std::nullopt, true};
    ASSERT_EQ(Run(o), 0) << err.str();
    const std::string text = out.str();
    const auto j = nlohmann::json::parse(text);
    // Exactly one line break, so a program can read one result per line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_TRUE(j["found"].get<bool>());
    Sighting s;
    s.corners = j["corners"].get<std::array<Point, 4>>();
    EXPECT_LT(CornerError(s, truth, {480, 300}), 1.5);
    EXPECT_EQ(j["homography"].size(), 9u);
    EXPECT_GT(j["inliers"].get<int>(), 20);
    EXPECT_TRUE(j["ms"].is_number());
    // The card stands 0.088 m wide where the placement put it: f / 0.8 picture pixels away,
    // each of 0.088 / 480 m.
    const double f = 240 / std::tan(30 * CV_PI / 180);
    EXPECT_NEAR(j["pose"]["position"][2].get<double>(), f / 0.8 * 0.088 / 480, 0.002);
    EXPECT_EQ(j["pose"]["rotation"].size(), 4u);
}

TEST_F(TrackCommand, NotFoundIsStatusOneAndLinesWithoutJson) {
    // No width is given, so the size is unknown and the lines expected below hold no pose.
    TrackOptions o{kTargets + "namecard.png", (dir / "empty.png").string(), std::nullopt, std::nullopt, false};
    EXPECT_EQ(Run(o), 1) << err.str();
    EXPECT_THAT(out.str(), ::testing::StartsWith("found: false\ninliers: 0\nms: "));
    o.frame = (dir / "frame.jpg").string();
    EXPECT_EQ(Run(o), 0);
    // Nine numbers for the 3 by 3 homography, and eight for the x and y of four corners.
    EXPECT_THAT(out.str(), ::testing::MatchesRegex("found: true\nhomography: ([-0-9.e]+ ){8}[-0-9.e]+\ncorners: ([-0-9.e]+ ){7}[-0-9.e]+\ninliers: [0-9]+\nms: [0-9.]+\n"));
}

TEST_F(TrackCommand, BadInputIsStatusTwoNamingTheFile) {
    // An even grey picture can be read without trouble but has no detail to match, so it must be
    // refused as a target.
    cv::imwrite((dir / "flat.png").string(), cv::Mat(200, 300, CV_8UC3, cv::Scalar(90, 90, 90)));
    const std::string frame = (dir / "frame.jpg").string();
    struct Case {
        TrackOptions options;
        std::string says;
    };
    // A missing target, a folder as the frame, a flat target, a width of exactly 0 and a negative
    // intrinsic value. Where a file is at fault, the other one is good, so the message can only be
    // about the bad one.
    const std::vector<Case> cases = {
        {{(dir / "none.png").string(), frame, std::nullopt, std::nullopt}, "none.png: no such file"},
        {{kTargets + "namecard.png", dir.string(), std::nullopt, std::nullopt}, ": not a file"},
        {{(dir / "flat.png").string(), frame, std::nullopt, std::nullopt}, "flat.png: it has too little texture to be found"},
        {{kTargets + "namecard.png", frame, 0.0, std::nullopt}, "--width must be a number of metres above 0"},
        {{kTargets + "namecard.png", frame, std::nullopt, Intrinsics{-1, 500, 320, 240}}, "--intrinsics takes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.options), 2) << c.says;
        EXPECT_THAT(err.str(), HasSubstr(c.says));
        // Standard output stays empty on a refusal, so a reader cannot take it for a result; "not
        // found" does print lines and has status 1.
        EXPECT_EQ(out.str(), "") << c.says;
    }
}

}  // namespace
}  // namespace retablo
