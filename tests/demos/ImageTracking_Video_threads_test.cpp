// The video on an image target: its state table, the target found while the video is
// still being copied, lost and found again, and the surface fitted to the target image.
#include "demos/ImageTracking_Video/VideoPlayerAgent.h"
#include "platform/engine/AndroidJavaClass.h"
#include "tests/CaseName.h"
#include "tests/demos/VideoAgentFixture.h"

#include <gmock/gmock.h>

namespace ImageTracking_Video {
namespace {

using namespace retablo;
using retablo::testing::WorkerGate;

// Drives the demo's video agents through the scene that holds their two image targets, apart from
// one table test that builds a bare agent and sets its flags by hand. In the scene tests a
// target's controller reports found or lost, the agent updates its flags, and those decide whether
// the surface is drawn and the player runs. The report itself acts at once, but preparing the
// video takes a further frame, so checks stand both before and after a call to Frames. Platform
// and failure settings must be made before the scene opens, because the agents act on them as they
// start.
class VideoTarget : public retablo::testing::VideoAgentTest {
protected:
    void Open() { ASSERT_TRUE(Engine::Instance().LoadSceneNow("ImageTracking_Video")); }
    // Needs Open first: the path, for example "ImageTarget-Wide/Surface", is looked up in the
    // loaded scene and dereferenced without a check.
    static VideoPlayerAgent& Agent(const char* target) {
        return *FindByPath(std::string(target) + "/Surface")->GetComponent<VideoPlayerAgent>();
    }
    // Reads the renderer's own switch, since the agent hides the video by disabling the renderer
    // and leaves the object active.
    static bool Shown(const VideoPlayerAgent& a) { return a.meshRenderer->enabled(); }
};

// What StatusChanged does with the surface and the player, from a player that was playing
// and from one that was paused.
enum class Told { Nothing, Play, Pause };
// The three flags go in and the last two fields come out. Told::Nothing means the player must keep
// the state it had, not that it must be stopped.
struct Row {
    std::string name;
    bool ready, found, prepared;
    bool shown;
    Told player;
};
class StateTable : public VideoTarget, public ::testing::WithParamInterface<Row> {};

TEST_P(StateTable, SetsTheSurfaceAndThePlayer) {
    const Row& row = GetParam();
    // Both starting states are needed to tell "left alone" from "told": in the row not_ready a
    // playing player must go on playing and a paused one must stay paused, which one start alone
    // could not show.
    for (bool wasPlaying : {true, false}) {
        GameObject& g = GameObject::Create("Surface");
        g.SetActive(false);  // no first frame: the state is set by hand
        MeshRenderer& renderer = g.AddComponent<MeshRenderer>();
        VideoPlayer& player = g.AddComponent<VideoPlayer>();
        // Played before it may be paused, so that the paused start is a real pause and isPaused is
        // the exact opposite of isPlaying in each check below.
        player.Play();
        if (!wasPlaying) player.Pause();
        VideoPlayerAgent& agent = g.AddComponent<VideoPlayerAgent>();
        agent.meshRenderer = Ref<MeshRenderer>(renderer);
        agent.player = Ref<VideoPlayer>(player);
        agent.ready = row.ready;
        agent.found = row.found;
        agent.prepared = row.prepared;
        agent.StatusChanged();
        EXPECT_EQ(renderer.enabled(), row.shown);
        const bool playing = row.player == Told::Play || (row.player == Told::Nothing && wasPlaying);
        EXPECT_EQ(player.isPlaying(), playing) << (wasPlaying ? "from playing" : "from paused");
        EXPECT_EQ(player.isPaused(), !playing) << (wasPlaying ? "from playing" : "from paused");
    }
}

// Showing takes all three flags, while playing takes only ready and found. The row
// found_unprepared holds that difference: the player is told to play while the surface stays
// hidden, because playing is what gets the video prepared.
INSTANTIATE_TEST_SUITE_P(Rows, StateTable, ::testing::Values(
    Row{"not_ready", false, true, true, false, Told::Nothing},
    Row{"not_ready_not_found", false, false, false, false, Told::Nothing},
    Row{"found_unprepared", true, true, false, false, Told::Play},
    Row{"found_prepared", true, true, true, true, Told::Play},
    Row{"not_found", true, false, true, false, Told::Pause},
    Row{"not_found_unprepared", true, false, false, false, Told::Pause}),
    retablo::testing::ByName());

TEST_F(VideoTarget, WithItsAddressAtOnceNothingPlaysOrShowsUntilTheTargetIsFound) {
    Open();
    VideoPlayerAgent& agent = Agent("ImageTarget-Wide");
    Frames(30);
    EXPECT_TRUE(agent.ready);
    EXPECT_FALSE(Shown(agent));
    EXPECT_FALSE(agent.player->isPlaying());
    EXPECT_FALSE(agent.player->isPrepared());

    // The video is ready long before this, but stays unprepared until the report; one report then
    // gives playing in the same call and showing a frame later.
    agent.controller->ReportFound();
    EXPECT_FALSE(Shown(agent));  // told to play, which prepares it
    EXPECT_TRUE(agent.player->isPlaying());
    Frames(1);
    EXPECT_TRUE(agent.prepared);
    EXPECT_TRUE(Shown(agent));
}

TEST_F(VideoTarget, FoundWhileTheVideoIsCopiedItShowsOnlyOncePrepared) {
    Application::SetPlatform(RuntimePlatform::Android, 28);
    MainThread::SetWaitForWork(false);
    Open();
    VideoPlayerAgent& agent = Agent("ImageTarget-Wide");
    {
        // Taken before the first frame runs, so that the copy queues up behind it. Leaving the
        // block opens the gate and waits until the worker is idle.
        WorkerGate gate;  // the copy waits behind it
        Frames(3);
        agent.controller->ReportFound();
        Frames(3);
        EXPECT_FALSE(agent.ready);
        EXPECT_TRUE(agent.found);
        EXPECT_FALSE(Shown(agent));
        EXPECT_FALSE(agent.player->isPlaying());
    }
    // The worker is done by now, but the agent hears of it only while frames run. The limit of 100
    // turns a copy that never arrives into a failed assertion instead of an endless loop.
    for (int i = 0; i < 100 && !agent.ready; ++i) Frames(1);
    ASSERT_TRUE(agent.ready);
    // Becoming ready catches up on the earlier report: the player starts in that same frame, and
    // the surface follows in the next, once prepared.
    EXPECT_FALSE(Shown(agent));
    EXPECT_TRUE(agent.player->isPlaying());
    Frames(1);
    EXPECT_TRUE(Shown(agent));
    EXPECT_EQ(agent.player->frameCount(), 120u);
}

TEST_F(VideoTarget, LostAndFoundAgainItShowsAtOnceAndGoesOnFromWhereItPaused) {
    Open();
    VideoPlayerAgent& agent = Agent("ImageTarget-Wide");
    Frames(1);
    agent.controller->ReportFound();
    Frames(31);
    // Kept to compare with later. If it is 15, the video must still be at 15 after 30 frames of
    // being lost, and at 16 two frames after being found again, as the video advances once in two
    // engine frames.
    const int64_t at = agent.player->frame();
    agent.controller->ReportLost();
    EXPECT_FALSE(Shown(agent));
    EXPECT_TRUE(agent.player->isPaused());
    Frames(30);
    EXPECT_EQ(agent.player->frame(), at);
    agent.controller->ReportFound();
    // No frame is needed here, unlike after the first report, because the video is still prepared.
    EXPECT_TRUE(Shown(agent));
    Frames(2);
    EXPECT_EQ(agent.player->frame(), at + 1);
}

TEST_F(VideoTarget, TheWideTargetStretchesItsSurfaceAndTheFixedOneKeepsItsScale) {
    Open();
    Frames(1);
    Agent("ImageTarget-Wide").controller->ReportFound();
    Agent("ImageTarget-Fixed").controller->ReportFound();
    EXPECT_EQ(Agent("ImageTarget-Wide").gameObject().transform().localScale(), glm::vec3(1, 0.5f, 1));
    EXPECT_EQ(Agent("ImageTarget-Fixed").gameObject().transform().localScale(), glm::vec3(1, 1, 1));
}

TEST_F(VideoTarget, AfterAFailedSdkLevelReadItNeverReactsToItsTarget) {
    Application::SetPlatform(RuntimePlatform::Android, 28);
    AndroidJavaClass::SetReadsFail(true);
    Open();
    VideoPlayerAgent& agent = Agent("ImageTarget-Wide");
    Frames(1);
    agent.controller->ReportFound();
    Frames(5);
    EXPECT_FALSE(agent.found);
    EXPECT_FALSE(Shown(agent));
    // The wide target would have become (1, 0.5, 1) on a handled report, so the untouched scale
    // shows that the fitting did not run either.
    EXPECT_EQ(agent.gameObject().transform().localScale(), glm::vec3(1, 1, 1));
    EXPECT_EQ(Events(TimelineKind::Error).size(), 2u);  // one line for each target's agent
}

}  // namespace
}  // namespace ImageTracking_Video
