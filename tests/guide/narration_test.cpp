// The narration: title clip then main clip, silence after a loss, and button clips, on a
// small fixture of two systems. Frames are 0.1 s; the fixture has run its first frame.
#include "guide/AudioSystem.h"
#include "platform/engine/Time.h"
#include "tests/Fixture.h"

namespace BodyGuide {

using namespace retablo;

namespace {

using retablo::testing::EngineTest;

class NarrationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        app = &GameObject::Create("App");
        app->SetActive(false);
        source = &app->AddComponent<AudioSource>();
        audio = &app->AddComponent<AudioSystem>();
        for (auto [name, seconds] : {std::pair{"Sistema_A_Titulo", 2.0}, {"Sistema_B_Titulo", 2.0}, {"Solo_Titulo", 1.0},
                                     {"Huerfano_Titulo", 1.0}, {"Titulo", 1.0}})
            audio->_audioTitulos.emplace_back(Resources::Make<AudioClip>(name, seconds));
        for (auto [name, seconds] : {std::pair{"Sistema_A", 30.0}, {"Sistema_B", 30.0}, {"Solo_Titulo", 9.0},
                                     {"Bienvenida", 4.0}})
            audio->_audioClips.emplace_back(Resources::Make<AudioClip>(name, seconds));
        app->SetActive(true);
        bienvenida = &GameObject::Create("Bienvenida").AddComponent<Button>();
        Step(1);
    }

    void Step(int frames) { Frames(frames, 0.1); }
    // Runs frames until game time reaches `t`.
    void Until(double t) {
        while (Time::time() + 1e-9 < t) Step(1);
    }
    // The clip heard now, or "" for silence.
    std::string Heard() const { return source->isPlaying() ? source->clip->name() : ""; }

    GameObject* app = nullptr;
    AudioSource* source = nullptr;
    AudioSystem* audio = nullptr;
    Button* bienvenida = nullptr;
};

TEST_F(NarrationTest, AFoundSystemSpeaksItsTitleThenItsMainClipAtTheTitlesEnd) {
    audio->GetTargetActive("Sistema_A");  // at 0.1 s
    EXPECT_EQ(Heard(), "Sistema_A_Titulo");
    Until(2.0);
    EXPECT_EQ(Heard(), "Sistema_A_Titulo");
    Step(1);  // 2.1 s: the title has played its 2 s
    EXPECT_EQ(Heard(), "Sistema_A");
    EXPECT_NEAR(source->time(), 0, 1e-9);
    Until(32.0);
    EXPECT_EQ(Heard(), "Sistema_A");
    Step(1);
    EXPECT_EQ(Heard(), "");
}

TEST_F(NarrationTest, ALossDuringTheTitleSilencesItAtTheNextFrameAndTheMainClipNeverStarts) {
    audio->GetTargetActive("Sistema_A");
    Until(1.0);
    audio->SoundTargetlose();
    EXPECT_EQ(Heard(), "Sistema_A_Titulo");  // not until the narration's next every-frame step
    Step(1);
    EXPECT_EQ(Heard(), "");
    Until(5.0);
    EXPECT_EQ(Heard(), "");
}

TEST_F(NarrationTest, FoundLostFoundWithinTheTitleSchedulesTwoFollowUps) {
    audio->GetTargetActive("Sistema_A");  // follow-up due at 2.1 s
    Until(0.5);
    audio->SoundTargetlose();
    Until(1.0);
    EXPECT_EQ(Heard(), "");
    audio->GetTargetActive("Sistema_A");  // follow-up due at 3.0 s
    EXPECT_EQ(Heard(), "Sistema_A_Titulo");
    Until(2.1);
    EXPECT_EQ(Heard(), "Sistema_A");  // the first follow-up cuts off the second title
    Until(2.9);
    EXPECT_NEAR(source->time(), 0.8, 1e-6);
    Step(1);
    EXPECT_EQ(Heard(), "Sistema_A");
    EXPECT_NEAR(source->time(), 0, 1e-9);  // the second follow-up starts it over
}

TEST_F(NarrationTest, ASecondSystemCutsOffTheFirstAndEachFollowUpPlaysItsOwnMainClip) {
    audio->GetTargetActive("Sistema_A");  // follow-up at 2.1 s
    Until(1.0);
    audio->GetTargetActive("Sistema_B");  // follow-up at 3.0 s
    EXPECT_EQ(Heard(), "Sistema_B_Titulo");
    Until(2.1);
    EXPECT_EQ(Heard(), "Sistema_A");
    Until(3.0);
    EXPECT_EQ(Heard(), "Sistema_B");
}

TEST_F(NarrationTest, ButtonClipsPlayUntilTheFirstLossAndAgainOnceATargetIsFound) {
    audio->AudioElement(bienvenida);
    Step(5);
    EXPECT_EQ(Heard(), "Bienvenida");

    audio->SoundTargetlose();
    Step(1);
    EXPECT_EQ(Heard(), "");
    audio->AudioElement(bienvenida);
    EXPECT_EQ(Heard(), "Bienvenida");
    Step(1);
    EXPECT_EQ(Heard(), "");  // cut off at the next frame while the lost flag stands

    audio->GetTargetActive("Sistema_A");
    audio->AudioElement(bienvenida);  // cuts off the title
    Step(5);
    EXPECT_EQ(Heard(), "Bienvenida");
}

TEST_F(NarrationTest, StoppingTheSourceLeavesAWaitingFollowUpToStartTheMainClip) {
    audio->GetTargetActive("Sistema_A");
    Until(1.0);
    audio->StopMainAudio();  // as maximising the video does
    EXPECT_EQ(Heard(), "");
    Until(2.1);
    EXPECT_EQ(Heard(), "Sistema_A");
}

TEST_F(NarrationTest, NamesWithoutClipsPlayNothingAndStillClearTheLostFlag) {
    audio->SoundTargetlose();
    audio->GetTargetActive("Sistema_Z");
    EXPECT_FALSE(audio->_stateTarget);
    EXPECT_EQ(Heard(), "");

    audio->PlayMainAudio(-1);
    audio->PlayMainAudio(99);
    EXPECT_EQ(Heard(), "");

    // A single-word system's main clip carries the title's own name, looked up in the clips.
    audio->GetTargetActive("Solo");
    Step(11);
    EXPECT_EQ(Heard(), "Solo_Titulo");
    EXPECT_EQ(source->clip->length(), 9.0);

    // No main clip of that name: silence after the title.
    audio->GetTargetActive("Huerfano");
    Step(11);
    EXPECT_EQ(Heard(), "");

    // A title without "_" has no main clip at all.
    audio->PlayMainAudio(4);
    EXPECT_EQ(Heard(), "Titulo");
    Step(11);
    EXPECT_EQ(Heard(), "");
}

TEST_F(NarrationTest, TheSourceComesFromTheNarrationsOwnObjectOrThereIsNone) {
    EXPECT_EQ(audio->_audioSource.get(), source);  // left empty by the fixture, taken on creation

    GameObject& mute = GameObject::Create("Mute");
    mute.SetActive(false);
    AudioSystem& silent = mute.AddComponent<AudioSystem>();
    silent._audioTitulos = audio->_audioTitulos;
    silent._audioClips = audio->_audioClips;
    mute.SetActive(true);
    EXPECT_FALSE(silent._audioSource);
    silent.GetTargetActive("Sistema_A");
    silent.AudioElement(bienvenida);
    silent.SoundTargetlose();
    silent.StopMainAudio();
    Step(30);  // the follow-up finds no source either
    EXPECT_EQ(Heard(), "");
}

}  // namespace
}  // namespace BodyGuide
