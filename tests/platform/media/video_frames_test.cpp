// Video frames decoded on demand: the picture at a frame or a time (the demo video is the
// test pattern: fixed colour bars, a digit counting seconds, a strip that moves each frame),
// decoding forward against seeking, and files that cannot give a frame.
#include "platform/media/VideoFrames.h"

#include "platform/ar/PathToUrl.h"
#include "platform/media/Video.h"
#include "tests/AssetFolders.h"
#include "tests/CaseName.h"

#include <gmock/gmock.h>

#include <map>

namespace retablo {
namespace {

using testing::kDemoVideo;

bool White(const VideoFrame& f, int x, int y) {
    const uint8_t* p = f.rgba.data() + (static_cast<size_t>(y) * f.width + x) * 4;
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

class VideoFramesTest : public testing::AssetFoldersTest {};

// The seconds digit, read from three of its segments.
struct Digit {
    std::string name;
    double seconds;
    bool top, upperLeft, lowerLeft;
};
class DemoVideoDigit : public VideoFramesTest, public ::testing::WithParamInterface<Digit> {};

TEST_P(DemoVideoDigit, TheFrameAtATimeShowsThatSecond) {
    const Digit d = GetParam();
    std::string why;
    const VideoFrame* f = VideoFrames::FrameAt(kDemoVideo, d.seconds, why);
    ASSERT_NE(f, nullptr) << why;
    ASSERT_EQ(f->width, 320);
    ASSERT_EQ(f->height, 180);
    ASSERT_EQ(f->rgba.size(), 320u * 180 * 4);
    EXPECT_EQ(f->index, std::min<int64_t>(static_cast<int64_t>(d.seconds * 30 + 1e-6), 119));
    EXPECT_EQ(White(*f, 268, 64), d.top);
    EXPECT_EQ(White(*f, 257, 72), d.upperLeft);
    EXPECT_EQ(White(*f, 257, 100), d.lowerLeft);
    // The bars, left to right: black, cyan, magenta, blue, yellow, green, red, white; alpha 255.
    const int bars[8][3] = {{0, 0, 0}, {0, 255, 255}, {255, 0, 255}, {0, 0, 255},
                            {255, 255, 0}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 8; ++i) {
        const uint8_t* p = f->rgba.data() + (30 * 320 + 20 + 40 * i) * 4;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], bars[i][c], 8) << "bar " << i << " channel " << c;
        EXPECT_EQ(p[3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Seconds, DemoVideoDigit, ::testing::Values(
    Digit{"zero", 0.0, true, true, true},
    Digit{"one", 1.5, false, false, false},
    Digit{"two_on_a_frame_boundary", 2.0 + 1.0 / 30, true, false, true},
    Digit{"three", 3.9, true, false, false},
    Digit{"past_the_end_is_the_last_frame", 60, true, false, false}),
    testing::ByName());

// Every frame decoded in order is the reference; any order of asking, seeking backward or
// far ahead, must give the same pictures.
TEST_F(VideoFramesTest, SeekingGivesTheSamePicturesAsDecodingForward) {
    std::string why;
    std::map<int64_t, std::vector<uint8_t>> reference;
    for (int64_t i = 0; i < 120; ++i) {
        const VideoFrame* f = VideoFrames::Frame(kDemoVideo, i, why);
        ASSERT_NE(f, nullptr) << i << ": " << why;
        ASSERT_EQ(f->index, i);
        reference[i] = f->rgba;
    }
    EXPECT_NE(reference[0], reference[1]);  // the strip moves: frames tell apart
    VideoFrames::Close();
    for (int64_t i : {100, 3, 4, 4, 119, 0, 61, 60, 59, 118}) {
        const VideoFrame* f = VideoFrames::Frame(kDemoVideo, i, why);
        ASSERT_NE(f, nullptr) << i << ": " << why;
        EXPECT_EQ(f->index, i);
        EXPECT_TRUE(f->rgba == reference[i]) << "frame " << i;
    }
    const VideoFrame* first = VideoFrames::Frame(kDemoVideo, -5, why);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 0);
}

TEST_F(VideoFramesTest, AFileCutShortGivesItsLastWholeFrameAndABadOneSaysWhy) {
    const std::string video = ReadFile(kDemoVideo);
    const std::string cut = assets + "/cut.mp4", text = assets + "/notes.mp4";
    WriteFile(cut, video.substr(0, video.size() * 2 / 3));
    WriteFile(text, "Plain words, no pictures.\n");
    std::string why;
    const VideoFrame* f = VideoFrames::Frame(cut, 119, why);
    ASSERT_NE(f, nullptr) << why;
    EXPECT_EQ(f->rgba.size(), 320u * 180 * 4);
    for (const std::string& bad : {text, assets + "/gone.mp4"}) {
        why.clear();
        EXPECT_EQ(VideoFrames::Frame(bad, 0, why), nullptr);
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST_F(VideoFramesTest, APlayersCurrentFrameIsTheOneItShows) {
    VideoPlayer& v = GameObject::Create("Surface").AddComponent<VideoPlayer>();
    v.source = VideoSource::Url;
    v.url = PathToUrl(kDemoVideo);
    std::string why = "stale";
    EXPECT_EQ(VideoFrames::Current(v, why), nullptr);  // not prepared yet
    EXPECT_EQ(why, "");
    v.Play();
    Frames(45, 1.0 / 30);
    ASSERT_EQ(v.frame(), 45);
    const VideoFrame* f = VideoFrames::Current(v, why);
    ASSERT_NE(f, nullptr) << why;
    EXPECT_EQ(f->index, 45);
    EXPECT_FALSE(White(*f, 257, 72));  // second 1

    VideoPlayer& clip = GameObject::Create("Clip").AddComponent<VideoPlayer>();
    clip.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Intro", 100, 30));
    clip.Play();
    Frames(2);
    EXPECT_EQ(VideoFrames::Current(clip, why), nullptr);  // a clip of no file has no pictures
    EXPECT_EQ(why, "");
}

// A clip keeps its own length and clock; its pictures come from its file in the assets
// folder, a frame past the file's end showing the file's last.
TEST_F(VideoFramesTest, AClipWithPicturesShowsTheFramesOfItsFile) {
    WriteFile(assets + "/Videos/Clip.mp4", ReadFile(kDemoVideo));
    VideoPlayer& v = GameObject::Create("Clip").AddComponent<VideoPlayer>();
    v.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Intro", 1900, 30, "Videos/Clip.mp4"));
    v.Play();
    Frames(45, 1.0 / 30);
    ASSERT_EQ(v.frame(), 45);
    std::string why;
    const VideoFrame* f = VideoFrames::Current(v, why);
    ASSERT_NE(f, nullptr) << why;
    EXPECT_EQ(f->index, 45);
    EXPECT_FALSE(White(*f, 257, 72));  // second 1
    v.SetFrame(1500);
    Frames(1);
    EXPECT_EQ(v.frameCount(), 1900u);
    f = VideoFrames::Current(v, why);
    ASSERT_NE(f, nullptr) << why;
    EXPECT_EQ(f->index, 119);

    VideoPlayer& gone = GameObject::Create("Gone").AddComponent<VideoPlayer>();
    gone.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Gone", 100, 30, "Videos/Gone.mp4"));
    gone.Play();
    Frames(2);
    EXPECT_EQ(VideoFrames::Current(gone, why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(gone.isPlaying());  // the clip plays on without its pictures
}

}  // namespace
}  // namespace retablo
