// The guide's video panel on a fixture scene: its states, the end frame, the position bar,
// the screen's pose, the controls' tap and the creation order with the guide's opening.
#include "guide/BodyGuideBuild.h"
#include "guide/Touch_Behaviour.h"
#include "guide/VideoSlider.h"
#include "platform/engine/Time.h"
#include "platform/media/Audio.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <glm/gtc/epsilon.hpp>

namespace BodyGuide {

using namespace retablo;

namespace {

using retablo::testing::EngineTest;

// Loads a small scene with the video panel in it, runs engine frames and reads back what the scene
// shows. BuildPanel makes the scene, static registration gives it its names, and the fixture loads
// it and keeps pointers to the player, screen and bar. The tests then call the panel's operations
// or send pointer events, and look at active flags, volume, pose and video frame. At a step of
// 1/60 s the video moves one frame for every two engine frames, and the expected positions rest on
// that.
constexpr float kStartVolume = 0.7f;

// The video panel as the guide builds it, with the narration and a bare bottom menu for the
// plus sub-menu, and the opening made after the panel, as the guide does, or before it.
void BuildPanel(bool openingFirst) {
    GameObject& camera = MakeObject("ARCamera");
    CanvasParts canvas = BuildCanvas();
    GameObject& app = MakeObject("App");
    if (openingFirst) AddOpening(app, canvas, camera);
    VideoPlayer_Behaviour& panel = app.AddComponent<VideoPlayer_Behaviour>();
    if (!openingFirst) AddOpening(app, canvas, camera);
    Interfaz_Behaviour& ui = app.AddComponent<Interfaz_Behaviour>();
    GameObject& menu = MakeObject("MenuInferior", canvas.main);
    menu.AddComponent<Animator>();
    ui._menuInferior = Ref<GameObject>(menu);
    // Set as if the plus menu were open, so that minimising has a flag to clear.
    ui.statePlus = true;
    Button& plus = MakeButton("Plus", menu);
    GameObject& menuPlus = MakeObject("MenuPlus", &menu);
    Narration narration = BuildNarration(app, menuPlus, {});
    VideoPanelControls controls =
        BuildVideoPanel(panel, canvas,
                        {&camera, &menuPlus, &plus, narration.clipButtons[kTutorialButton],
                         narration.clipButtons[kInformationButton], narration.audio, &ui});
    // A creation pose turned and scaled, and a volume short of full, so that restoring and
    // keeping them show.
    canvas.screen->transform().SetLocalEulerAngles({0, 0, 10});
    canvas.screen->transform().SetLocalScale({2, 2, 1});
    controls.volume->SetValueWithoutNotify(kStartVolume);
}

// Initialising this constant registers both scenes before any test runs, so they can be loaded by
// name.
const bool registeredVideoPanel = SceneManager::RegisterExtra("FixtureVideoPanel", [] { BuildPanel(false); }) &&
                        SceneManager::RegisterExtra("FixtureVideoPanelOpeningFirst", [] { BuildPanel(true); });

// The component type matters as much as the name: "App" gives the panel, the interface or the
// narration's source, depending on T.
template <class T>
T* On(std::string_view name) {
    return FindControl<T>(std::string(name));
}

class VideoPanel : public EngineTest {
protected:
    // The base set-up comes first, then the scene, then the pointers into it. A test that loads
    // another scene must look its objects up again.
    void SetUp() override {
        EngineTest::SetUp();
        Engine::Instance().LoadSceneNow("FixtureVideoPanel");
        panel = On<VideoPlayer_Behaviour>("App");
        video = On<VideoPlayer>("PantallaVideo");
        screen = &video->gameObject();
        bar = On<Scrollbar>("BarraVideo");
        slider = On<VideoSlider>("BarraVideo");
        builtPosition = screen->transform().localPosition();
    }
    // The path must name an existing object, as the result is dereferenced at once.
    static bool Active(const char* name) { return FindByPath(name)->activeSelf(); }
    bool DragEnabled() const { return screen->GetComponent<Touch_Behaviour>()->enabled(); }
    float Volume() const { return screen->GetComponent<AudioSource>()->volume; }
    // Dimmed and Lit each need both the interactable flag and the colour, so a button with only
    // one of them changed is neither.
    static bool Dimmed(std::string_view name) {
        Button* b = On<Button>(name);
        return !b->interactable && b->image()->color == kButtonDimmed;
    }
    static bool Lit(std::string_view name) {
        Button* b = On<Button>(name);
        return b->interactable && b->image()->color == kButtonEnabled;
    }
    // The intro state, AR camera off.
    void Open() { Frames(40); }

    VideoPlayer_Behaviour* panel = nullptr;
    VideoPlayer* video = nullptr;
    GameObject* screen = nullptr;
    Scrollbar* bar = nullptr;
    VideoSlider* slider = nullptr;
    // Taken before any frame runs, as the position that maximising has to bring back.
    glm::vec3 builtPosition{};
};

TEST_F(VideoPanel, TheIntroPlaysFromTheStartWhenThePanelIsMadeFirst) {
    // No frame has run yet: loading the scene is enough to start the intro.
    EXPECT_TRUE(video->isPlaying());
    Open();
    // 40 engine frames of 1/60 s are 2/3 s, which at 30 video frames a second is frame 20.
    EXPECT_EQ(video->frame(), 20);
    EXPECT_FALSE(DragEnabled());
    EXPECT_TRUE(Active("Canvas/InterfazVideo"));
    EXPECT_FALSE(Active("Canvas/InterfazKX"));
    EXPECT_FALSE(Active("ARCamera"));
    // The scene set the slider without notifying, so this shows that its value is applied to the
    // source all the same.
    EXPECT_NEAR(Volume(), kStartVolume, 1e-6);

    // Made the other way round, the panel's stop undoes the opening's play.
    Engine::Instance().LoadSceneNow("FixtureVideoPanelOpeningFirst");
    VideoPlayer* stopped = On<VideoPlayer>("PantallaVideo");
    Frames(10);
    EXPECT_FALSE(stopped->isPlaying());
    // Had it played, ten engine frames would have brought it to frame 5.
    EXPECT_EQ(stopped->frame(), 0);
}

// What each operation leaves, from the intro state; an unchanged cell keeps the intro's value.
struct StateRow {
    const char* name;
    // The method's name as text, since the test calls it through InvokeOperation.
    const char* operation;
    bool root, videoUi, main, camera, drag;
    float volume;
};
class PanelStates : public VideoPanel, public ::testing::WithParamInterface<StateRow> {};

TEST_P(PanelStates, FollowTheTable) {
    const StateRow r = GetParam();
    Open();
    // An operation that is not found must end the test here, or the checks below would read the
    // untouched intro state.
    ASSERT_TRUE(retablo::InvokeOperation(*panel, r.operation, {}));  // as the panel's controls call it
    Frames(1);
    EXPECT_EQ(Active("Canvas/PanelVideo"), r.root);
    EXPECT_EQ(Active("Canvas/InterfazVideo"), r.videoUi);
    EXPECT_EQ(Active("Canvas/InterfazKX"), r.main);
    EXPECT_EQ(Active("ARCamera"), r.camera);
    EXPECT_EQ(DragEnabled(), r.drag);
    EXPECT_NEAR(Volume(), r.volume, 1e-6);
}

// Closed and Disabled differ only in the AR camera: closing turns it on, while switching the
// feature off leaves it as the intro had it.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelStates,
    ::testing::Values(StateRow{"FullScreen", "MaximizarVideo", true, true, false, false, false, 1},
                      StateRow{"Small", "MinimizarVideo", true, false, true, true, true, 0},
                      StateRow{"Closed", "CloseVideo", false, false, true, true, false, kStartVolume},
                      StateRow{"Disabled", "EnableVideo", false, false, true, false, false,
                               kStartVolume}),
    retablo::testing::ByName());

// The end check compares with exactly 1881.
struct EndRow {
    const char* name;
    // Seconds per engine frame; it decides which video frames are ever shown.
    double dt;
    uint64_t frames;
    bool closes;
};
class EndFrame : public VideoPanel, public ::testing::WithParamInterface<EndRow> {};

TEST_P(EndFrame, ClosesTheVideoOnlyWhenItShowsThatFrame) {
    const EndRow r = GetParam();
    video->clip = Ref<VideoClip>(Resources::Make<VideoClip>("Clip", r.frames, 30));
    // The longest clip, 1900 frames at 30 a second, lasts about 63.3 s, so 70 s covers it.
    Frames(static_cast<int>(70 / r.dt), r.dt);  // past the end of every clip here
    const auto logs = Logs();
    // At 1/60 s a video frame lasts two engine frames, so a count of one also shows that the close
    // is not repeated.
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Termino"), r.closes ? 1 : 0);
    EXPECT_EQ(Active("Canvas/PanelVideo"), !r.closes);
    EXPECT_EQ(video->isPlaying(), false);
    // Closing rewinds to 0. A video that merely runs out rests on its last frame, 1880 or 1899
    // here.
    EXPECT_EQ(video->frame(), r.closes ? 0 : static_cast<int64_t>(r.frames - 1));
}

// At 1/15 s a step the video moves two frames, from 1880 straight to 1882, so the end check never
// sees 1881.
INSTANTIATE_TEST_SUITE_P(Runs, EndFrame,
                         ::testing::Values(EndRow{"Intro", 1.0 / 60, 1900, true},
                                           EndRow{"ShortClip", 1.0 / 60, 1881, false},  // last frame 1880
                                           EndRow{"SkipsIt", 1.0 / 15, 1900, false}),   // even frames only
                         retablo::testing::ByName());

TEST_F(VideoPanel, ASeekWithTheBarThatLandsOnTheEndFrameClosesTheVideo) {
    Open();
    EventSystem::Execute(bar->gameObject(), PointerEvent::BeginDrag);
    bar->SetValue(0.99f);  // 0.99 x 1900 = 1881
    EventSystem::Execute(bar->gameObject(), PointerEvent::Drag);
    // The seek takes effect within the drag event, before any engine frame; the close needs the
    // frame that follows.
    EXPECT_EQ(video->frame(), 1881);
    Frames(1);
    EXPECT_EQ(Logs(), std::vector<std::string>{"Termino"});
    EXPECT_FALSE(Active("Canvas/PanelVideo"));
    EXPECT_TRUE(Active("Canvas/InterfazKX"));
    EXPECT_TRUE(Lit("Plus"));
    EXPECT_EQ(video->frame(), 0);
    EXPECT_FALSE(video->isPlaying());
    // The drag was never ended, yet the bar is back at the start.
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(VideoPanel, TheBarStandsStillDuringADragAndFollowsFromTheFrameAfterItEnds) {
    Frames(60);
    EXPECT_NEAR(bar->value(), 30.f / 1900, 1e-6);
    EventSystem::Execute(bar->gameObject(), PointerEvent::BeginDrag);
    bar->SetValue(0.5f);
    // The drag event does the seeking: half of 1900 is frame 950.
    EventSystem::Execute(bar->gameObject(), PointerEvent::Drag);
    Frames(30);
    EXPECT_EQ(bar->value(), 0.5f);
    EXPECT_EQ(video->frame(), 950 + 14);  // sought, then playing on for 29 frames of 1/60 s
    EventSystem::Execute(bar->gameObject(), PointerEvent::EndDrag);
    // Ending the drag does not move the bar by itself; the next frame does.
    EXPECT_EQ(bar->value(), 0.5f);
    Frames(1);
    // That frame is the thirtieth step of 1/60 s since the seek, half a second or 15 video frames:
    // 950 + 15 = 965.
    EXPECT_NEAR(bar->value(), 965.f / 1900, 1e-6);

    // A video with no frames yet (stopped, not prepared) leaves the bar where it is.
    video->Stop();
    bar->SetValue(0.3f);
    Frames(3);
    // A stopped video stands at frame 0, so a bar that still followed it would have dropped to 0.
    EXPECT_EQ(bar->value(), 0.3f);
}

TEST_F(VideoPanel, MinimisingTwiceShrinksTwiceAndMaximisingRestoresTheCreationPose) {
    Open();
    panel->MinimizarVideo();
    panel->MinimizarVideo();
    // Each call multiplies the current scale by 0.4: 2 x 0.4 x 0.4 = 0.32, and 1 x 0.4 x 0.4 =
    // 0.16.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(screen->transform().localScale(), glm::vec3(0.32f, 0.32f, 0.16f), 1e-5f)));
    // Moved and turned away from the creation pose, as otherwise the checks on position and
    // rotation could pass with nothing restored.
    screen->transform().SetLocalPosition({300, 500, 0});
    screen->transform().SetLocalEulerAngles({0, 0, 45});
    panel->MaximizarVideo();
    EXPECT_EQ(screen->transform().localPosition(), builtPosition);
    EXPECT_EQ(screen->transform().localScale(), glm::vec3(2, 2, 1));
    // A quaternion and its negative are the same rotation, hence the absolute value; 1 means the
    // two agree.
    EXPECT_NEAR(std::abs(glm::dot(screen->transform().localRotation(), EulerToQuat({0, 0, 10}))), 1, 1e-6);
}

TEST_F(VideoPanel, MinimisingClosesThePlusMenuAndMaximisingSilencesTheNarration) {
    Open();
    panel->MinimizarVideo();
    EXPECT_EQ(On<Animator>("MenuInferior")->state(), "CloseButtonPlus");
    EXPECT_FALSE(On<Interfaz_Behaviour>("App")->statePlus);
    AudioSource* narration = On<AudioSource>("App");
    narration->clip = Ref<AudioClip>(Resources::Make<AudioClip>("Bienvenida", 4));
    // Something has to be playing for the silencing to show. No frame runs before the check, so
    // the call itself must stop it.
    narration->Play();
    panel->MaximizarVideo();
    EXPECT_FALSE(narration->isPlaying());
}

TEST_F(VideoPanel, MaximisingDoesNothingWhileTheSmallScreenIsDragged) {
    Open();
    panel->MinimizarVideo();
    // Set by hand in place of a real drag.
    panel->stateDrag = true;
    panel->MaximizarVideo();
    EXPECT_TRUE(Active("Canvas/InterfazKX"));
    EXPECT_TRUE(DragEnabled());
    // Minimising put the volume at 0, and a maximise that went through would have raised it to 1.
    EXPECT_EQ(On<Slider>("Volumen")->value(), 0);
}

TEST_F(VideoPanel, RestartingAPausedVideoLeavesItPausedAtTheStart) {
    // Brings the video to frame 50, so that going back to 0 can be seen.
    Frames(100);
    video->Pause();
    panel->RestartVideo();
    // If the restart had resumed playing, these frames would have moved it to frame 5.
    Frames(10);
    EXPECT_EQ(video->frame(), 0);
    EXPECT_TRUE(video->isPaused());
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(VideoPanel, SwitchingTheFeatureOffAndOnDimsThenLightsTheButtonsAndLeavesThePanelClosed) {
    Open();
    // The same call switches the feature off and on again, so the order of the two calls matters.
    panel->EnableVideo();
    EXPECT_TRUE(Dimmed(kTutorialButton));
    EXPECT_TRUE(Dimmed(kInformationButton));
    EXPECT_FALSE(video->isPlaying());
    EXPECT_FALSE(panel->enableVideo);
    panel->EnableVideo();
    EXPECT_TRUE(Lit(kTutorialButton));
    EXPECT_TRUE(Lit(kInformationButton));
    EXPECT_TRUE(panel->enableVideo);
    // Gives the panel a few updates in which it could wrongly reopen or start the video.
    Frames(5);
    EXPECT_FALSE(Active("Canvas/PanelVideo"));
    EXPECT_FALSE(Active("Canvas/InterfazVideo"));
    EXPECT_FALSE(video->isPlaying());
}

TEST_F(VideoPanel, TheFirstTapShowsTheControlsEvenWhenTheyAreShownAlready) {
    Open();
    GameObject* area = FindByPath("Canvas/InterfazVideo/AreaVideo");
    GameObject* controls = FindByPath("Canvas/InterfazVideo/AreaVideo/ControlesVideo");
    // Shown behind the tap handler's back. The first tap still shows them instead of hiding them,
    // so the handler does not go by the object's active flag.
    controls->SetActive(true);
    EventSystem::Execute(*area, PointerEvent::Click);
    EXPECT_TRUE(controls->activeSelf());
    EventSystem::Execute(*area, PointerEvent::Click);
    EXPECT_FALSE(controls->activeSelf());
    EventSystem::Execute(*area, PointerEvent::Click);
    EXPECT_TRUE(controls->activeSelf());
}

}  // namespace
}  // namespace BodyGuide
