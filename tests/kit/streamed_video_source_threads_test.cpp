// The video source set-up that both video agents run on their first frame: the asset
// itself off Android, a one-time copy in the persistent folder up to SDK level 28, the web
// from level 29; and the copy's safety, down to a process killed in the middle of it.
#include "kit/StreamedVideoSource.h"
#include "platform/ar/PathToUrl.h"
#include "platform/engine/AndroidJavaClass.h"
#include "spatial_map/VideoPlayerAgent.h"
#include "tests/CaseName.h"
#include "tests/demos/VideoAgentFixture.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace retablo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using SpatialMap_SparseSpatialMap::VideoPlayerAgent;
using testing::WorkerGate;
using testing::kDemoVideo;
namespace fs = std::filesystem;

// Builds agents, counts frames until they are ready and simulates a second app run over the same
// folders. Platform and folder contents have to be arranged before the first frame, because that
// is when an agent chooses its source.
class SourceSetUp : public testing::VideoAgentTest {
protected:
    // A video prop as the map tool clones it, with Playable left alone.
    VideoPlayerAgent& MakeAgent(const std::string& video = "Videos/demo.mp4") {
        GameObject& g = GameObject::Create("VideoScreen");
        // Kept inactive until the path is set, so that the agent cannot wake with an empty
        // VideoInStreamingAssets.
        g.SetActive(false);
        g.AddComponent<VideoPlayer>();
        VideoPlayerAgent& agent = g.AddComponent<VideoPlayerAgent>();
        agent.VideoInStreamingAssets = video;
        g.SetActive(true);
        return agent;
    }
    // Frames until the agent is ready, at most `limit`; the frames it took.
    static int FramesUntilReady(const VideoPlayerAgent& agent, int limit = 10) {
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (agent.ready) return i;
        }
        return -1;
    }
    // A second run of the app: the same folders, a fresh engine.
    void NextRun(RuntimePlatform platform, int level) {
        Engine::Reset();
        Timeline::Reset();
        Timeline::CaptureLog();
        UseFolders();
        Application::SetPlatform(platform, level);
    }
    std::vector<std::string> steps;  // of every copy written
    void CountSteps() {
        // The comma expression notes the step and then returns 0, which lets the copy go on. The
        // tests read the list only after their agents are ready, when the copy is over.
        storage::SetFaultHookForTests([this](std::string_view step) { return steps.emplace_back(step), 0; });
    }
};

TEST_F(SourceSetUp, OffAndroidTheAssetItselfIsPlayed) {
    VideoPlayerAgent& agent = MakeAgent();
    Frames(1);
    EXPECT_TRUE(agent.ready);
    EXPECT_EQ(agent.player->source, VideoSource::Url);
    EXPECT_EQ(agent.player->url, PathToUrl(AssetUrlPath()));
    EXPECT_THAT(Events(TimelineKind::Popup), IsEmpty());
    // An empty data folder shows that off Android not even the Videos folder is made.
    EXPECT_THAT(Entries(data), IsEmpty());
}

TEST_F(SourceSetUp, Android28CopiesOnceAndEveryLaterRunIsReadyOnItsFirstFrame) {
    CountSteps();
    Application::SetPlatform(RuntimePlatform::Android, 28);
    VideoPlayerAgent& first = MakeAgent();
    Frames(1);
    // The copy is done away from the main thread, so the first frame can only start it. The agent
    // has to stay unready until the file is in place, or its player would open a missing video.
    EXPECT_FALSE(first.ready);
    EXPECT_GT(FramesUntilReady(first), 0);
    EXPECT_EQ(first.player->url, PathToUrl(CopyPath()));
    EXPECT_EQ(ReadFile(CopyPath()), ReadFile(kDemoVideo));  // its folder made on the way
    // The finished copy stands alone, with no temporary file left beside it.
    EXPECT_THAT(Entries(data + "/Videos"), ElementsAre("demo.mp4"));

    NextRun(RuntimePlatform::Android, 28);
    VideoPlayerAgent& second = MakeAgent();
    EXPECT_EQ(FramesUntilReady(second), 1);
    EXPECT_EQ(second.player->url, PathToUrl(CopyPath()));
    // The list belongs to the fixture and NextRun does not clear it, so the single write counted
    // is the one of the first run.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "write"), 1);
    EXPECT_THAT(Events(TimelineKind::Popup), IsEmpty());
    EXPECT_THAT(Logs(), IsEmpty());
}

TEST_F(SourceSetUp, Android29ShowsTheNoticeAndPlaysTheBareNameFromTheWebEvenWithACopyAtHand) {
    // A file lies exactly where level 28 would pick it up, so that the choice of the web has to
    // come from the level and not from a missing copy.
    WriteFile(CopyPath(), "an old copy");
    Application::SetPlatform(RuntimePlatform::Android, 29);
    VideoPlayerAgent& agent = MakeAgent();
    Frames(1);
    EXPECT_TRUE(agent.ready);
    // Only the last part of the path goes into the address: the Videos folder of the asset path is
    // dropped.
    EXPECT_EQ(agent.player->url, "https://retablo.app/videos/demo.mp4");
    auto popups = Events(TimelineKind::Popup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, Kit::kWebVideoNotice);
    EXPECT_EQ(popups[0].seconds, 5);
    EXPECT_EQ(std::count(popups[0].text.begin(), popups[0].text.end(), '\n'), 1);
    // Time for a copy started by mistake to appear. The old file must be neither used nor
    // overwritten.
    Frames(5);
    EXPECT_THAT(Entries(data + "/Videos"), ElementsAre("demo.mp4"));
    EXPECT_EQ(ReadFile(CopyPath()), "an old copy");
}

TEST_F(SourceSetUp, ACopyAlreadyInPlaceIsUsedUnchanged) {
    WriteFile(CopyPath(), "a copy of an older video");
    Application::SetPlatform(RuntimePlatform::Android, 21);
    VideoPlayerAgent& agent = MakeAgent();
    // A file at the copy's path is enough. Its content plainly differs from the asset's, yet it is
    // neither compared nor replaced, and no copy delays the first frame.
    EXPECT_EQ(FramesUntilReady(agent), 1);
    Frames(5);
    EXPECT_EQ(ReadFile(CopyPath()), "a copy of an older video");
}

TEST_F(SourceSetUp, AnEmptyAssetIsNeverCopiedAndTheAgentNeverReadySayingWhyOnce) {
    WriteFile(assets + "/Videos/demo.mp4", "");
    Application::SetPlatform(RuntimePlatform::Android, 28);
    VideoPlayerAgent& agent = MakeAgent();
    // Runs on well past the failure, so that an attempt or a log line repeated on later frames
    // would be caught.
    EXPECT_EQ(FramesUntilReady(agent, 20), -1);
    // Even the Videos folder is absent, so the emptiness is noticed before anything is created on
    // disk. An empty copy left there would count as present in each later run.
    EXPECT_THAT(Entries(data), IsEmpty());
    EXPECT_THAT(Logs(), ElementsAre("Cannot copy the video Videos/demo.mp4 to " + CopyPath() + ": the file is empty"));
}

struct Refused {
    std::string name, video;
    RuntimePlatform platform;
};
class VideoSourceRefuses : public SourceSetUp, public ::testing::WithParamInterface<Refused> {};

TEST_P(VideoSourceRefuses, APathThatLeavesTheFolderWithAnErrorLine) {
    // A real video waits just outside the assets folder, so a path that did climb out would find
    // something playable. The refusal cannot be mistaken for a missing file.
    WriteFile(root + "/outside.mp4", ReadFile(kDemoVideo));
    Application::SetPlatform(GetParam().platform, 28);
    VideoPlayerAgent& agent = MakeAgent(GetParam().video);
    EXPECT_EQ(FramesUntilReady(agent, 10), -1);
    // The player never received an address, so the refusal comes before the source is chosen.
    EXPECT_EQ(agent.player->url, "");
    EXPECT_THAT(Logs(), ElementsAre("Refused the video path \"" + GetParam().video +
                                    "\": it must be relative and stay inside the streaming-assets folder"));
    EXPECT_THAT(Entries(data), IsEmpty());
    EXPECT_THAT(Entries(root), ElementsAre("assets", "data", "outside.mp4"));
}

// The second path goes down one folder and up two, ending beside the assets folder, so looking
// only for leading dots would miss it. The Linux row shows that the rule also holds where the
// asset is played directly.
INSTANTIATE_TEST_SUITE_P(Paths, VideoSourceRefuses, ::testing::Values(
    Refused{"climbing_out_on_android", "../outside.mp4", RuntimePlatform::Android},
    Refused{"climbing_out_through_a_folder", "Videos/../../outside.mp4", RuntimePlatform::Android},
    Refused{"absolute_on_android", "/tmp/outside.mp4", RuntimePlatform::Android},
    Refused{"climbing_out_on_linux", "../outside.mp4", RuntimePlatform::Linux}),
    testing::ByName());

TEST_F(SourceSetUp, AFailedSdkLevelReadEndsTheSetUpWithItsError) {
    Application::SetPlatform(RuntimePlatform::Android, 28);
    // The level is set to 28 but reading it fails, so the set-up must stop and may not fall back
    // on either the copy or the web.
    AndroidJavaClass::SetReadsFail(true);
    VideoPlayerAgent& agent = MakeAgent();
    EXPECT_EQ(FramesUntilReady(agent), -1);
    EXPECT_EQ(agent.player->url, "");
    ASSERT_EQ(Logs().size(), 1u);
    EXPECT_THAT(Logs()[0], StartsWith("Cannot read the Android SDK level: "));
    // The failing path must release its Java handles too, or each failed read would leave one
    // open.
    EXPECT_EQ(AndroidJavaClass::openHandles(), 0);
    EXPECT_THAT(Entries(data), IsEmpty());
}

TEST_F(SourceSetUp, AFailedCopyIsLoggedOnceAndTheAgentNeverReady) {
    // A plain file occupies the folder's name, so the folder cannot be created and the copy fails
    // at its start.
    WriteFile(data + "/Videos", "a file where the folder should be");
    Application::SetPlatform(RuntimePlatform::Android, 28);
    VideoPlayerAgent& agent = MakeAgent();
    EXPECT_EQ(FramesUntilReady(agent, 30), -1);
    ASSERT_EQ(Logs().size(), 1u);
    // Only the beginning is compared, since the reason after the colon depends on the system.
    EXPECT_THAT(Logs()[0], StartsWith("Cannot copy the video Videos/demo.mp4 to " + CopyPath() + ": "));
    EXPECT_EQ(Events(TimelineKind::Error).size(), 1u);
    EXPECT_THAT(Events(TimelineKind::Popup), IsEmpty());
}

TEST_F(SourceSetUp, TwoAgentsOfOneVideoOnTheFirstRunWriteItOnce) {
    CountSteps();
    Application::SetPlatform(RuntimePlatform::Android, 28);
    VideoPlayerAgent& a = MakeAgent();
    // Both agents reach their first frame before any copy exists, so each finds it missing. The
    // second has to share the first one's work instead of writing again.
    VideoPlayerAgent& b = MakeAgent();
    Frames(5);
    EXPECT_TRUE(a.ready);
    EXPECT_TRUE(b.ready);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "write"), 1);
    EXPECT_EQ(ReadFile(CopyPath()), ReadFile(kDemoVideo));
}

TEST_F(SourceSetUp, TheCopyOfAnAgentDestroyedMeanwhileStillCompletesAndServesTheNextRun) {
    Application::SetPlatform(RuntimePlatform::Android, 28);
    // Frames have to run on while the gate holds the worker, so they are told not to wait for
    // outstanding work.
    MainThread::SetWaitForWork(false);
    {
        // Holds the worker until the closing brace. The file is read right after that with no
        // frame between, so leaving the scope must also see the copy through.
        WorkerGate gate;
        VideoPlayerAgent& agent = MakeAgent();
        Frames(2);  // the loader has delivered; the copy waits behind the gate
        GameObject::Destroy(&agent.gameObject());
        Frames(1);
        // Proves that the agent was gone before the file existed, so the copy cannot depend on the
        // agent that asked for it.
        EXPECT_FALSE(fs::exists(CopyPath()));
    }
    EXPECT_EQ(ReadFile(CopyPath()), ReadFile(kDemoVideo));
    NextRun(RuntimePlatform::Android, 28);
    EXPECT_EQ(FramesUntilReady(MakeAgent()), 1);
}

TEST_F(SourceSetUp, ALeftoverOfAnInterruptedCopyIsRemovedByTheNextCopy) {
    // Has the form of the copy's temporary names: a dot, the video's name, a random part and the
    // ending tmp. The next copy of the same video clears it away.
    WriteFile(data + "/Videos/.demo.mp4.Qx81zT.tmp", "half a video");
    Application::SetPlatform(RuntimePlatform::Android, 28);
    EXPECT_GT(FramesUntilReady(MakeAgent()), 0);
    EXPECT_THAT(Entries(data + "/Videos"), ElementsAre("demo.mp4"));
}

// A process killed at a step of the copy leaves no file or the whole file, and the next run
// becomes ready with the whole file.
struct KilledAt {
    std::string step;
};
class KilledCopy : public SourceSetUp, public ::testing::WithParamInterface<KilledAt> {};

TEST_P(KilledCopy, LeavesTheWholeFileOrNoneAndTheNextRunCopiesItWhole) {
    // Larger than one write chunk, so that a write can be cut in its middle.
    std::string big = ReadFile(kDemoVideo);
    while (big.size() < 2 * kWriteChunk + 1) big += big;
    // Doubled until it exceeds two write chunks, so writing it takes at least three. The step in
    // the middle then leaves a truly partial file behind.
    WriteFile(assets + "/Videos/demo.mp4", big);
    fs::create_directories(data + "/Videos");
    // Loaded before the fork, because the child has none of the worker threads that would normally
    // deliver it.
    auto file = Load("Videos/demo.mp4");
    ASSERT_TRUE(file);

    // Only the calling thread exists in the child, with its own copy of memory. The hook set there
    // does not reach the parent, while the files on disk are shared by both.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the copy runs here, on this thread, as the worker runs it.
        const std::string at = GetParam().step;
        storage::SetFaultHookForTests([&at](std::string_view step) {
            // This signal cannot be caught, so no destructor or clean-up runs, just as when the
            // system ends an app.
            if (step == at) ::raise(SIGKILL);
            return 0;
        });
        std::string why;
        // Returns only if the awaited step never came. The child then leaves with code 3, skipping
        // the test framework's own exit work, and the parent reports that it was not killed.
        WriteNewFile(*file, CopyPath(), why);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at its step";
    // Both outcomes are allowed, since the rename may or may not have happened; a partial file
    // under the final name is not.
    if (fs::exists(CopyPath())) {
        EXPECT_EQ(ReadFile(CopyPath()), big);
    }

    NextRun(RuntimePlatform::Android, 28);
    file.reset();
    EXPECT_GT(FramesUntilReady(MakeAgent()), 0);
    EXPECT_EQ(ReadFile(CopyPath()), big);
    // Recovery also removes the temporary file that the killed process may have left.
    EXPECT_THAT(Entries(data + "/Videos"), ElementsAre("demo.mp4"));
}

// Test names may hold only letters, digits and underscores, so the step with a hyphen cannot serve
// as it stands. KilledAt has no name member either, hence the function of its own.
INSTANTIATE_TEST_SUITE_P(Steps, KilledCopy,
                         ::testing::Values(KilledAt{"write"}, KilledAt{"mid-write"}, KilledAt{"sync"}, KilledAt{"rename"}),
                         [](const auto& info) { return testing::CaseName(info.param.step); });

}  // namespace
}  // namespace retablo
