// The simulated video player: preparing, which frame a time shows, seeking, the end.
#include "platform/engine/Time.h"
#include "platform/media/Video.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

namespace retablo {
namespace {

class Video : public testing::EngineTest {
protected:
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
    Frames(1, 0.1);
    EXPECT_EQ(v.frame(), 1884);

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
    EXPECT_FALSE(v.isPlaying());
    EXPECT_EQ(error, "No video at the address file:///videos/missing.mp4.");
    EXPECT_EQ(Logs(), std::vector<std::string>{error});
}

TEST_F(Video, APlayerWithoutSourceOrOnAnInactiveObjectStandsStill) {
    GameObject& g = GameObject::Create("Empty");
    VideoPlayer& v = g.AddComponent<VideoPlayer>();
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
    Frames(2);
    EXPECT_EQ(v.frame(), at + 1);
}

}  // namespace
}  // namespace retablo
