// Audio sources: a clip ends by itself in game time, in step with the frame's waits.
#include "platform/media/Audio.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"
#include "tests/Fixture.h"

namespace retablo {
namespace {

// Starts the clip on its first frame and, from the same moment, waits the clip's length.
class ClipAndWait : public Behaviour {
public:
    Ref<AudioSource> source;
    long waitEndedAt = -1;
    bool playingWhenWaitEnded = true;

protected:
    void Start() override {
        source->Play();
        StartRoutine(Wait());
    }

private:
    Routine Wait() {
        co_await WaitForSeconds{source->clip->length()};
        waitEndedAt = Time::frameCount();
        playingWhenWaitEnded = source->isPlaying();
    }
};
RETABLO_CLASS(ClipAndWait, Behaviour) {}

class Audio : public testing::EngineTest {
protected:
    AudioSource& MakeSource(const char* name = "Speaker") {
        GameObject& g = GameObject::Create(name);
        AudioSource& s = g.AddComponent<AudioSource>();
        s.clip = Ref<AudioClip>(clip);
        return s;
    }
    // Held by the test, since the engine's resets free what Resources made.
    std::shared_ptr<AudioClip> held = std::make_shared<AudioClip>("Voz", 0.5);
    AudioClip& clip = *held;
};

TEST_F(Audio, AClipEndsInTheFrameWhoseTimeReachesItsLengthAsAWaitOfThatLengthDoes) {
    for (double dt : {1.0 / 60.0, 0.1, 0.125, 0.3}) {
        SCOPED_TRACE(dt);
        Engine::Reset();
        AudioSource& source = MakeSource();
        ClipAndWait& probe = source.gameObject().AddComponent<ClipAndWait>();
        probe.source = Ref<AudioSource>(source);
        long endedAt = -1;
        for (int i = 0; i < 100 && endedAt < 0; ++i) {
            Frames(1, dt);
            if (!source.isPlaying()) endedAt = Time::frameCount();
        }
        EXPECT_EQ(endedAt, probe.waitEndedAt);
        EXPECT_FALSE(probe.playingWhenWaitEnded);
        EXPECT_GE(Time::time() + 1e-9, 0.5 + dt);  // started on the first frame, at dt
        EXPECT_EQ(source.clip.get(), &clip);      // the clip stays assigned
    }
}

TEST_F(Audio, PlayingAgainStartsOverAndStopSilences) {
    AudioSource& source = MakeSource();
    source.Play();
    Frames(20, 0.02);
    EXPECT_NEAR(source.time(), 0.4, 1e-9);
    source.Play();
    EXPECT_EQ(source.time(), 0);
    Frames(20, 0.02);
    EXPECT_TRUE(source.isPlaying());  // 0.4 s into the second start, not 0.8 s into the first
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0);
}

TEST_F(Audio, ASourceThatIsOffPlaysNothingAndFallsSilentWhenSwitchedOff) {
    AudioSource& disabled = MakeSource("Disabled");
    disabled.SetEnabled(false);
    disabled.Play();
    EXPECT_FALSE(disabled.isPlaying());

    AudioSource& hidden = MakeSource("Hidden");
    hidden.gameObject().SetActive(false);
    hidden.Play();
    EXPECT_FALSE(hidden.isPlaying());

    AudioSource& noClip = MakeSource("NoClip");
    noClip.clip.reset();
    noClip.Play();
    EXPECT_FALSE(noClip.isPlaying());

    AudioSource& playing = MakeSource("Playing");
    playing.Play();
    playing.gameObject().SetActive(false);
    EXPECT_FALSE(playing.isPlaying());
}

TEST_F(Audio, ASourceDestroyedOrClonedWhilePlayingLeavesTheFrameLoopSound) {
    AudioSource& source = MakeSource();
    source.Play();
    GameObject& clone = GameObject::Instantiate(source.gameObject());
    EXPECT_FALSE(clone.GetComponent<AudioSource>()->isPlaying());
    EXPECT_EQ(clone.GetComponent<AudioSource>()->clip.get(), &clip);
    GameObject::Destroy(&clone);
    Frames(1);
    EXPECT_TRUE(source.isPlaying());  // the clone's end did not unhook the original
    GameObject::Destroy(&source.gameObject());
    Frames(40);  // would step a destroyed source if it were still hooked
    EXPECT_EQ(Engine::Instance().services.Count(ServiceStep::Audio), 0);
}

}  // namespace
}  // namespace retablo
