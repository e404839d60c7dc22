// The simulated video player: preparing, which frame a time shows, seeking, the end.
#include "platform/ar/PathToUrl.h"
#include "platform/engine/Time.h"
#include "platform/media/Video.h"
#include "platform/render/Png.h"
#include "tests/AssetFolders.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace retablo {
namespace {

// Steps a simulated video player along the engine clock and checks which frame it shows. Players
// made by the fixture report their prepared and end events to shared counters; tests then start,
// seek, pause or stop them and let frames pass, since loading and play time advance when a step
// runs. Later tests give an address instead of a clip: a real file, a file that is no video, or a
// web stream. The last ones set an environment variable, which belongs to the whole process, and
// must unset it again for the default base URL to hold elsewhere.
class Video : public testing::EngineTest {
protected:
    // The default clip lasts 1900 / 30 = 63.3 s. Players of one test add to the same two counters,
    // so a test with a second player has to reset them.
    VideoPlayer& MakePlayer(uint64_t frames = 1900, double rate = 30) {
        GameObject& g = GameObject::Create("Screen");
        VideoPlayer& v = g.AddComponent<VideoPlayer>();
        v.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Intro", frames, rate));
        v.prepareCompleted.Add([this](VideoPlayer*) { ++prepared; });
        v.loopPointReached.Add([this](VideoPlayer*) { ++ends; });
        return v;
    }
    int prepared = 0, ends = 0;
};

TEST_F(Video, PlayingPreparesAtTheNextStepThenMovesWithGameTime) {
    VideoPlayer& v = MakePlayer();
    v.Play();
    EXPECT_TRUE(v.isPlaying());
    EXPECT_EQ(v.frameCount(), 0u);  // nothing known before it is loaded
    Frames(1);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(v.frameCount(), 1900u);
    EXPECT_EQ(v.frameRate(), 30);
    EXPECT_EQ(v.frame(), 0);
    // The preparing step's own 1/60 s counts as play time: 4/60 x 30 = 2, whereas three steps
    // alone would give 1.5 and show frame 1.
    Frames(3);  // 4/60 s in
    EXPECT_EQ(v.frame(), 2);
    EXPECT_EQ(prepared, 1);
}

// Frame shown = floor(play time x rate), play time being the sum of frame durations.
struct Timing {
    const char* name;
    double rate, dt;
    int frames;
    int64_t shown;
};
class VideoTiming : public Video, public ::testing::WithParamInterface<Timing> {};

TEST_P(VideoTiming, AFrameIsShownFromTheMomentItBegins) {
    const Timing t = GetParam();
    VideoPlayer& v = MakePlayer(1900, t.rate);
    v.Play();
    Frames(t.frames, t.dt);
    EXPECT_EQ(v.frame(), t.shown);
}

// At 30 frames a second, 3761 steps of 1/60 s give 1880.5, still frame 1880, and one more gives
// exactly 1881. A plain floor of a sum that had rounded a hair below 62.7 s would show 1880 there.
INSTANTIATE_TEST_SUITE_P(Rates, VideoTiming,
                         ::testing::Values(Timing{"JustShortOfAFrame", 30, 1.0 / 60, 3761, 1880},  // 62.683 s
                                           Timing{"ExactlyOnAFrame", 30, 1.0 / 60, 3762, 1881},    // 62.7 s
                                           Timing{"LongFramesSkipIndices", 30, 0.1, 3, 9},
                                           Timing{"TwentyFramesASecond", 30, 0.05, 1254, 1881},
                                           Timing{"RateOfTwentyFive", 25, 1.0 / 60, 60, 25}),
                         testing::ByName());

TEST_F(Video, ASeekShowsItsFrameAtTheNextStepAndPlaybackGoesOnFromThere) {
    VideoPlayer& v = MakePlayer();
    v.Play();
    Frames(1);
    v.SetFrame(1881);
    EXPECT_EQ(v.frame(), 1881);
    Frames(1, 0.1);  // a frame longer than a video frame still shows the sought one
    EXPECT_EQ(v.frame(), 1881);
    // The step after the seek added no play time; this one adds 0.1 s, which is 3 frames: 1881 + 3
    // = 1884.
    Frames(1, 0.1);
    EXPECT_EQ(v.frame(), 1884);

    // Indices out of range are clamped, to 0 below and to the last frame, 1900 - 1, above.
    v.SetFrame(-5);
    EXPECT_EQ(v.frame(), 0);
    v.SetFrame(5000);
    EXPECT_EQ(v.frame(), 1899);
}

TEST_F(Video, PauseHoldsTheFrameAndStopGoesBackToTheStartUnprepared) {
    VideoPlayer& v = MakePlayer();
    v.Play();
    Frames(30);
    v.Pause();
    EXPECT_FALSE(v.isPlaying());
    EXPECT_TRUE(v.isPaused());
    const int64_t at = v.frame();
    Frames(30);
    EXPECT_EQ(v.frame(), at);
    v.SetFrame(0);
    Frames(5);
    EXPECT_EQ(v.frame(), 0);  // a seek while paused leaves it paused
    v.Play();
    // Both steps count, 2/60 x 30 = 1. The step held back after a seek was already used up while
    // paused, or only 1/60 s would have been added and frame 0 still shown.
    Frames(2);
    EXPECT_EQ(v.frame(), 1);

    v.Stop();
    EXPECT_EQ(v.frame(), 0);
    EXPECT_FALSE(v.isPrepared());
    EXPECT_EQ(v.frameCount(), 0u);
    Frames(1);
    EXPECT_FALSE(v.isPrepared());  // nothing asked for a new preparation
    v.Prepare();
    Frames(1);
    EXPECT_TRUE(v.isPrepared());
    EXPECT_FALSE(v.isPlaying());
    EXPECT_EQ(prepared, 2);
}

TEST_F(Video, AtTheEndItStopsOnTheLastFrameOrLoops) {
    VideoPlayer& once = MakePlayer(10, 30);
    once.Play();
    // 0.4 s x 30 = 12 lies past the last index 9, so the player stops there and raises the end
    // event; further steps do not raise it again.
    Frames(4, 0.1);  // 0.4 s of a 0.333 s video
    EXPECT_FALSE(once.isPlaying());
    EXPECT_EQ(once.frame(), 9);
    EXPECT_EQ(ends, 1);
    Frames(2, 0.1);
    EXPECT_EQ(ends, 1);
    once.Play();  // plays again from the start
    Frames(1, 0.1);
    EXPECT_EQ(once.frame(), 3);
    once.Stop();

    ends = 0;
    VideoPlayer& loop = MakePlayer(10, 30);
    loop.isLooping = true;
    loop.Play();
    Frames(4, 0.1);
    EXPECT_TRUE(loop.isPlaying());
    EXPECT_EQ(loop.frame(), 2);  // 0.4 s is 0.067 s into the second run
    EXPECT_EQ(ends, 1);
}

TEST_F(Video, AnAddressLeadsToItsVideoAndAnUnknownOneIsAnError) {
    VideoSources::Add("file:///videos/known.mp4", 120, 24);
    VideoPlayer& v = MakePlayer();
    std::string error;
    v.errorReceived.Add([&](VideoPlayer*, std::string why) { error = why; });
    // MakePlayer also set a clip of 1900 frames; with the source set to Url it is ignored, as the
    // 120 frames below show.
    v.source = VideoSource::Url;
    v.url = "file:///videos/known.mp4";
    v.Play();
    Frames(1);
    EXPECT_EQ(v.frameCount(), 120u);
    EXPECT_EQ(v.frameRate(), 24);

    v.Stop();
    v.url = "file:///videos/missing.mp4";
    v.Play();
    Frames(1);
    EXPECT_FALSE(v.isPrepared());
    // A failed preparation ends the playing state as well, and the text passed to the handler is
    // also the single line logged.
    EXPECT_FALSE(v.isPlaying());
    EXPECT_EQ(error, "No video at the address file:///videos/missing.mp4.");
    EXPECT_EQ(Logs(), std::vector<std::string>{error});
}

TEST_F(Video, APlayerWithoutSourceOrOnAnInactiveObjectStandsStill) {
    GameObject& g = GameObject::Create("Empty");
    VideoPlayer& v = g.AddComponent<VideoPlayer>();
    // Playing without a source is a waiting state: a clip assigned later is prepared at the next
    // step with no second Play.
    v.Play();
    Frames(10);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_FALSE(v.isPrepared());
    v.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Late", 100, 30));  // waits for one
    Frames(1);
    EXPECT_TRUE(v.isPrepared());

    g.SetActive(false);
    const int64_t at = v.frame();
    Frames(30);
    EXPECT_EQ(v.frame(), at);
    g.SetActive(true);
    // Two steps of 1/60 s are exactly one frame at 30 a second, so the result is at + 1 whatever
    // part of a frame had passed before. The 30 inactive steps add nothing.
    Frames(2);
    EXPECT_EQ(v.frame(), at + 1);
}

// Players given the address of a real file, or of the web video server.
class AddressedVideo : public testing::AssetFoldersTest {
protected:
    VideoPlayer& MakePlayer(const std::string& url) {
        VideoPlayer& v = GameObject::Create("Surface").AddComponent<VideoPlayer>();
        v.source = VideoSource::Url;
        v.url = url;
        v.prepareCompleted.Add([this](VideoPlayer*) { ++prepared; });
        v.errorReceived.Add([this](VideoPlayer*, std::string why) { errors.push_back(why); });
        return v;
    }
    int prepared = 0;
    std::vector<std::string> errors;
};

TEST_F(AddressedVideo, AFileTellsItsFramesRateAndSize) {
    VideoPlayer& v = MakePlayer(PathToUrl(testing::kDemoVideo));
    v.Play();
    Frames(1);
    ASSERT_EQ(prepared, 1) << ::testing::PrintToString(errors);
    EXPECT_EQ(v.frameCount(), 120u);
    EXPECT_EQ(v.frameRate(), 30);
    EXPECT_EQ(v.width(), 320);
    EXPECT_EQ(v.height(), 180);
    Frames(30);  // half a second in
    EXPECT_EQ(v.frame(), 15);
}

TEST_F(AddressedVideo, ThePlayersSourceKindDecidesWhatItPlays) {
    VideoPlayer& v = MakePlayer(PathToUrl(testing::kDemoVideo));
    // The address stays set, but the source kind picks the clip. A clip made from only a length
    // and a rate reports a width of 0.
    v.source = VideoSource::VideoClip;
    v.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Intro", 1900, 30));
    v.Prepare();
    Frames(1);
    EXPECT_EQ(v.frameCount(), 1900u);
    EXPECT_EQ(v.width(), 0);
}

struct NotAVideo {
    std::string name, file;
    // A function, so that the content is made when the case runs and not while the table is built;
    // one case reads the demo video from disk.
    std::function<std::string()> bytes;
};
class AddressedNonVideo : public AddressedVideo, public ::testing::WithParamInterface<NotAVideo> {};

TEST_P(AddressedNonVideo, FailsToPrepareWithAnErrorLine) {
    const std::string path = assets + "/" + GetParam().file;
    WriteFile(path, GetParam().bytes());
    VideoPlayer& v = MakePlayer(PathToUrl(path));
    v.Play();
    // The second step would repeat the error if a failed preparation were tried again.
    Frames(2);
    EXPECT_EQ(prepared, 0);
    EXPECT_FALSE(v.isPlaying());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("The file at " + PathToUrl(path) + " is not a video: "));
    EXPECT_EQ(Logs(), errors);
}

INSTANTIATE_TEST_SUITE_P(Files, AddressedNonVideo, ::testing::Values(
    NotAVideo{"text", "notes.txt", [] { return std::string("Plain words, no pictures.\n"); }},
    NotAVideo{"empty", "empty.mp4", [] { return std::string(); }},
    NotAVideo{"cut_short", "cut.mp4", [] { return testing::AssetFoldersTest::ReadFile(testing::kDemoVideo).substr(0, 600); }},
    NotAVideo{"noise", "noise.mp4", [] { return std::string(4096, '\x5a'); }},
    NotAVideo{"picture", "still.png", [] {
        // A valid image of 16 x 9 pixels in three channels, 432 bytes before encoding: being a
        // well-formed picture is not enough to count as a video.
        const std::vector<uint8_t> pixels(16 * 9 * 3, 200);
        const auto png = EncodePng(pixels, 16, 9, 3);
        return std::string(png.begin(), png.end());
    }}),
    testing::ByName());

TEST_F(AddressedVideo, AMissingFileIsNoVideo) {
    VideoPlayer& v = MakePlayer(PathToUrl(assets + "/gone.mp4"));
    v.Play();
    Frames(1);
    EXPECT_THAT(errors, ::testing::ElementsAre("No video at the address " + v.url + "."));
}

TEST_F(AddressedVideo, AnAddressOnTheWebVideoServerPreparesAsAStream) {
    VideoPlayer& v = MakePlayer(WebVideoBaseUrl() + "demo.mp4");
    EXPECT_EQ(v.url, "https://retablo.app/videos/demo.mp4");
    v.Play();
    Frames(10);
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_EQ(v.frameCount(), 0u);  // a stream's length is not known
    EXPECT_EQ(v.frame(), 0);

    VideoPlayer& other = MakePlayer("https://elsewhere.example/demo.mp4");
    other.Play();
    Frames(1);
    // The list is shared by both players, so a single entry also shows that the first reported no
    // error.
    EXPECT_THAT(errors, ::testing::ElementsAre("No video at the address https://elsewhere.example/demo.mp4."));
}

TEST_F(AddressedVideo, AWebVideoBaseUrlOfTheWrongFormIsReportedOnceAndTheDefaultUsed) {
    ::setenv("RETABLO_WEB_VIDEO_URL", "http://plain.example/videos", 1);
    // The variable is read on each call, not kept from the first: the same bad value is reported
    // once over two calls, yet the changed value takes effect below.
    const std::string first = WebVideoBaseUrl(), second = WebVideoBaseUrl();
    ::setenv("RETABLO_WEB_VIDEO_URL", "https://mirror.example/v/", 1);
    const std::string set = WebVideoBaseUrl();
    ::unsetenv("RETABLO_WEB_VIDEO_URL");
    EXPECT_EQ(first, "https://retablo.app/videos/");
    EXPECT_EQ(second, first);
    EXPECT_EQ(set, "https://mirror.example/v/");
    EXPECT_THAT(Logs(), ::testing::ElementsAre("The web video base URL \"http://plain.example/videos\" must begin with "
                                               "https://, name a host, hold no space and end with /; using "
                                               "https://retablo.app/videos/"));
}

TEST_F(AddressedVideo, AWebVideoBaseUrlNeedsAHostAndNoSpace) {
    // In turn: an empty host, a space within the host, nothing after the scheme, a tab, which
    // counts as space, and no closing slash.
    for (const char* bad : {"https:///", "https://a b/", "https://", "https://host/v\t/", "https://host"}) {
        SCOPED_TRACE(bad);
        ::setenv("RETABLO_WEB_VIDEO_URL", bad, 1);
        EXPECT_EQ(WebVideoBaseUrl(), "https://retablo.app/videos/");
    }
    ::setenv("RETABLO_WEB_VIDEO_URL", "https://h/", 1);
    EXPECT_EQ(WebVideoBaseUrl(), "https://h/");
    ::unsetenv("RETABLO_WEB_VIDEO_URL");
}

}  // namespace
}  // namespace retablo
