// The map tool's video prop: Waiting until its address is known, then Playing or Paused
// as its Playable switch says, at every status change.
#include "spatial_map/VideoPlayerAgent.h"
#include "tests/demos/VideoAgentFixture.h"

#include <gmock/gmock.h>

namespace SpatialMap_SparseSpatialMap {
namespace {

using namespace retablo;

class VideoProp : public retablo::testing::VideoAgentTest {
protected:
    VideoPlayerAgent& MakeProp() {
        GameObject& g = GameObject::Create("VideoScreen");
        g.SetActive(false);
        g.AddComponent<VideoPlayer>();
        VideoPlayerAgent& agent = g.AddComponent<VideoPlayerAgent>();
        agent.VideoInStreamingAssets = "Videos/demo.mp4";
        g.SetActive(true);
        return agent;
    }
};

TEST_F(VideoProp, AFreshPropPlaysAsSoonAsItsAddressIsKnown) {
    VideoPlayerAgent& prop = MakeProp();
    EXPECT_TRUE(prop.Playable());
    Frames(1);
    EXPECT_TRUE(prop.ready);
    EXPECT_TRUE(prop.player->isPlaying());
    Frames(30);
    EXPECT_EQ(prop.player->frame(), 15);  // prepared at the second frame, half a second in since
}

TEST_F(VideoProp, SwitchedOffBeforeTheCopyEndsItIsPausedWhenReadyAndNeverPlayed) {
    Application::SetPlatform(RuntimePlatform::Android, 28);
    VideoPlayerAgent& prop = MakeProp();
    Frames(1);
    prop.SetPlayable(false);
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        EXPECT_FALSE(prop.player->isPlaying());
    }
    EXPECT_TRUE(prop.ready);
    EXPECT_FALSE(prop.player->isPrepared());  // nothing ever asked it to play
    EXPECT_FALSE(prop.Playable());
}

TEST_F(VideoProp, WritingTheSameValueTellsThePlayerAgain) {
    VideoPlayerAgent& prop = MakeProp();
    Frames(2);
    prop.player->Pause();  // something else paused it
    prop.SetPlayable(true);
    EXPECT_TRUE(prop.player->isPlaying());

    prop.SetPlayable(false);
    prop.player->Play();
    prop.SetPlayable(false);
    EXPECT_FALSE(prop.player->isPlaying());
    EXPECT_TRUE(prop.player->isPaused());
}

TEST_F(VideoProp, EnabledAgainItAppliesItsStateAgain) {
    VideoPlayerAgent& prop = MakeProp();
    Frames(2);
    prop.SetPlayable(false);
    prop.SetEnabled(false);
    prop.player->Play();
    prop.SetEnabled(true);
    EXPECT_FALSE(prop.player->isPlaying());

    prop.SetPlayable(true);
    prop.gameObject().SetActive(false);
    prop.player->Pause();
    prop.gameObject().SetActive(true);
    EXPECT_TRUE(prop.player->isPlaying());
    const int64_t at = prop.player->frame();
    Frames(6);
    EXPECT_EQ(prop.player->frame(), at + 3);  // resumed where it was
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
