// The guide's video panel on a fixture scene: its states, the end frame, the position bar,
// the screen's pose, the controls' tap and the creation order with the guide's opening.
#include "guide/AudioSystem.h"
#include "guide/Config_App.h"
#include "guide/EventPointer.h"
#include "guide/Interfaz_Behaviour.h"
#include "guide/Touch_Behaviour.h"
#include "guide/VideoPlayer_Behaviour.h"
#include "guide/VideoSlider.h"
#include "platform/media/Audio.h"
#include "platform/engine/Time.h"
#include "tests/Fixture.h"

#include <glm/gtc/epsilon.hpp>

namespace BodyGuide {
namespace {

using retablo::testing::EngineTest;

constexpr float kStartVolume = 0.7f;

Button& MakeButton(const char* name, GameObject& parent) {
    GameObject& g = GameObject::Create(name, &parent);
    g.AddComponent<Image>();
    return g.AddComponent<Button>();
}

// The panel as the guide lays it out, with the opening behaviour made first or last.
void BuildPanel(bool openingFirst) {
    GameObject& camera = GameObject::Create("ARCamera");
    GameObject& canvas = GameObject::Create("Canvas");
    GameObject& main = GameObject::Create("InterfazKX", &canvas);
    GameObject& videoUi = GameObject::Create("InterfazVideo", &canvas);
    videoUi.SetActive(false);
    GameObject& panel = GameObject::Create("PanelVideo", &canvas);
    GameObject& screen = GameObject::Create("PantallaVideo", &panel);
    screen.SetActive(false);
    screen.transform().SetLocalPosition({540, 960, 0});
    screen.transform().SetLocalEulerAngles({0, 0, 10});
    screen.transform().SetLocalScale({2, 2, 1});
    VideoPlayer& video = screen.AddComponent<VideoPlayer>();
    video.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Intro", 1900, 30));
    screen.AddComponent<AudioSource>();
    screen.AddComponent<BoxCollider2D>().size = {400, 300};
    screen.AddComponent<Rigidbody2D>();
    Touch_Behaviour& drag = screen.AddComponent<Touch_Behaviour>();
    GameObject& bar = GameObject::Create("Barra", &videoUi);
    Scrollbar& scroll = bar.AddComponent<Scrollbar>();
    bar.AddComponent<VideoSlider>()._Video = Ref<VideoPlayer>(video);
    Slider& volume = GameObject::Create("Volumen", &videoUi).AddComponent<Slider>();
    volume.SetValueWithoutNotify(kStartVolume);
    GameObject& area = GameObject::Create("AreaVideo", &videoUi);
    area.AddComponent<EventPointer>();
    GameObject::Create("Controles", &area).SetActive(false);
    Button& tutorial = MakeButton("Tutorial", main);
    Button& info = MakeButton("Informacion", main);
    Button& plus = MakeButton("ButtonMas", main);
    GameObject& menu = GameObject::Create("MenuInferior", &main);
    menu.AddComponent<Animator>();

    GameObject& app = GameObject::Create("App");
    GameObject& sound = GameObject::Create("Narracion", &app);
    sound.AddComponent<AudioSource>();
    AudioSystem& audio = sound.AddComponent<AudioSystem>();
    Interfaz_Behaviour& ui = app.AddComponent<Interfaz_Behaviour>();
    ui._menuInferior = Ref<GameObject>(menu);
    ui.statePlus = true;
    auto opening = [&] {
        Config_App& c = app.AddComponent<Config_App>();
        c._video = Ref<VideoPlayer>(video);
        c._intKX = Ref<GameObject>(main);
        c._intVideo = Ref<GameObject>(videoUi);
        c.pantalla = Ref<GameObject>(screen);
        c.camera_AR = Ref<GameObject>(camera);
    };
    if (openingFirst) opening();
    VideoPlayer_Behaviour& p = app.AddComponent<VideoPlayer_Behaviour>();
    p._cameraAR = Ref<GameObject>(camera);
    p._audioSystem = Ref<AudioSystem>(audio);
    p._tutorial = Ref<Button>(tutorial);
    p._informacion = Ref<Button>(info);
    p._ButtonMas = Ref<Button>(plus);
    p._interfazBehaviour = Ref<Interfaz_Behaviour>(ui);
    p._video = Ref<VideoPlayer>(video);
    p._slider = Ref<Scrollbar>(scroll);
    p._volumen = Ref<Slider>(volume);
    p._interfazKX = Ref<GameObject>(main);
    p._interfazVideo = Ref<GameObject>(videoUi);
    p._pantalla = Ref<GameObject>(screen);
    drag._videoPlayerBehaviour = Ref<VideoPlayer_Behaviour>(p);
    drag._buttonPlus = Ref<Button>(plus);
    if (!openingFirst) opening();
}

const bool registered = SceneManager::Register("FixtureVideoPanel", [] { BuildPanel(false); }) &&
                        SceneManager::Register("FixtureVideoPanelOpeningFirst", [] { BuildPanel(true); });

template <class T>
T* On(const char* name) {
    return FindControl<T>(name);
}

class VideoPanel : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::Instance().LoadSceneNow("FixtureVideoPanel");
        panel = On<VideoPlayer_Behaviour>("App");
        video = On<VideoPlayer>("PantallaVideo");
        screen = &video->gameObject();
        bar = On<Scrollbar>("Barra");
        slider = On<VideoSlider>("Barra");
    }
    static bool Active(const char* name) { return FindByPath(name)->activeSelf(); }
    bool DragEnabled() const { return screen->GetComponent<Touch_Behaviour>()->enabled(); }
    float Volume() const { return screen->GetComponent<AudioSource>()->volume; }
    static bool Dimmed(const char* name) {
        Button* b = On<Button>(name);
        return !b->interactable && b->image()->color == kButtonDimmed;
    }
    static bool Lit(const char* name) {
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
};

TEST_F(VideoPanel, TheIntroPlaysFromTheStartWhenThePanelIsMadeFirst) {
    EXPECT_TRUE(video->isPlaying());
    Open();
    EXPECT_EQ(video->frame(), 20);
    EXPECT_FALSE(DragEnabled());
    EXPECT_TRUE(Active("Canvas/InterfazVideo"));
    EXPECT_FALSE(Active("Canvas/InterfazKX"));
    EXPECT_FALSE(Active("ARCamera"));
    EXPECT_NEAR(Volume(), kStartVolume, 1e-6);

    // Made the other way round, the panel's stop undoes the opening's play.
    Engine::Instance().LoadSceneNow("FixtureVideoPanelOpeningFirst");
    VideoPlayer* stopped = On<VideoPlayer>("PantallaVideo");
    Frames(10);
    EXPECT_FALSE(stopped->isPlaying());
    EXPECT_EQ(stopped->frame(), 0);
}

// What each operation leaves, from the intro state; an unchanged cell keeps the intro's value.
struct StateRow {
    const char* name;
    const char* operation;
    bool root, videoUi, main, camera, drag;
    float volume;
};
class PanelStates : public VideoPanel, public ::testing::WithParamInterface<StateRow> {};

TEST_P(PanelStates, FollowTheTable) {
    const StateRow r = GetParam();
    Open();
    ASSERT_TRUE(retablo::InvokeOperation(*panel, r.operation, {}));  // as the panel's controls call it
    Frames(1);
    EXPECT_EQ(Active("Canvas/PanelVideo"), r.root);
    EXPECT_EQ(Active("Canvas/InterfazVideo"), r.videoUi);
    EXPECT_EQ(Active("Canvas/InterfazKX"), r.main);
    EXPECT_EQ(Active("ARCamera"), r.camera);
    EXPECT_EQ(DragEnabled(), r.drag);
    EXPECT_NEAR(Volume(), r.volume, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelStates,
    ::testing::Values(StateRow{"FullScreen", "MaximizarVideo", true, true, false, false, false, 1},
                      StateRow{"Small", "MinimizarVideo", true, false, true, true, true, 0},
                      StateRow{"Closed", "CloseVideo", false, false, true, true, false, kStartVolume},
                      StateRow{"Disabled", "EnableVideo", false, false, true, false, false,
                               kStartVolume}),
    [](const auto& info) { return std::string(info.param.name); });

// The end check compares with exactly 1881.
struct EndRow {
    const char* name;
    double dt;
    uint64_t frames;
    bool closes;
};
class EndFrame : public VideoPanel, public ::testing::WithParamInterface<EndRow> {};

TEST_P(EndFrame, ClosesTheVideoOnlyWhenItShowsThatFrame) {
    const EndRow r = GetParam();
    video->clip = Ref<VideoClip>(Resources::Make<VideoClip>("Clip", r.frames, 30));
    Frames(static_cast<int>(70 / r.dt), r.dt);  // past the end of every clip here
    const auto logs = Logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Termino"), r.closes ? 1 : 0);
    EXPECT_EQ(Active("Canvas/PanelVideo"), !r.closes);
    EXPECT_EQ(video->isPlaying(), false);
    EXPECT_EQ(video->frame(), r.closes ? 0 : static_cast<int64_t>(r.frames - 1));
}

INSTANTIATE_TEST_SUITE_P(Runs, EndFrame,
                         ::testing::Values(EndRow{"Intro", 1.0 / 60, 1900, true},
                                           EndRow{"ShortClip", 1.0 / 60, 1881, false},  // last frame 1880
                                           EndRow{"SkipsIt", 1.0 / 15, 1900, false}),   // even frames only
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoPanel, ASeekWithTheBarThatLandsOnTheEndFrameClosesTheVideo) {
    Open();
    EventSystem::Execute(bar->gameObject(), PointerEvent::BeginDrag);
    bar->SetValue(0.99f);  // 0.99 x 1900 = 1881
    EventSystem::Execute(bar->gameObject(), PointerEvent::Drag);
    EXPECT_EQ(video->frame(), 1881);
    Frames(1);
    EXPECT_EQ(Logs(), std::vector<std::string>{"Termino"});
    EXPECT_FALSE(Active("Canvas/PanelVideo"));
    EXPECT_TRUE(Active("Canvas/InterfazKX"));
    EXPECT_TRUE(Lit("ButtonMas"));
    EXPECT_EQ(video->frame(), 0);
    EXPECT_FALSE(video->isPlaying());
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(VideoPanel, TheBarStandsStillDuringADragAndFollowsFromTheFrameAfterItEnds) {
    Frames(60);
    EXPECT_NEAR(bar->value(), 30.f / 1900, 1e-6);
    EventSystem::Execute(bar->gameObject(), PointerEvent::BeginDrag);
    bar->SetValue(0.5f);
    EventSystem::Execute(bar->gameObject(), PointerEvent::Drag);
    Frames(30);
    EXPECT_EQ(bar->value(), 0.5f);
    EXPECT_EQ(video->frame(), 950 + 14);  // sought, then playing on for 29 frames of 1/60 s
    EventSystem::Execute(bar->gameObject(), PointerEvent::EndDrag);
    EXPECT_EQ(bar->value(), 0.5f);
    Frames(1);
    EXPECT_NEAR(bar->value(), 965.f / 1900, 1e-6);

    // A video with no frames yet (stopped, not prepared) leaves the bar where it is.
    video->Stop();
    bar->SetValue(0.3f);
    Frames(3);
    EXPECT_EQ(bar->value(), 0.3f);
}

TEST_F(VideoPanel, MinimisingTwiceShrinksTwiceAndMaximisingRestoresTheCreationPose) {
    Open();
    panel->MinimizarVideo();
    panel->MinimizarVideo();
    EXPECT_TRUE(glm::all(glm::epsilonEqual(screen->transform().localScale(), glm::vec3(0.32f, 0.32f, 0.16f), 1e-5f)));
    screen->transform().SetLocalPosition({300, 500, 0});
    screen->transform().SetLocalEulerAngles({0, 0, 45});
    panel->MaximizarVideo();
    EXPECT_EQ(screen->transform().localPosition(), glm::vec3(540, 960, 0));
    EXPECT_EQ(screen->transform().localScale(), glm::vec3(2, 2, 1));
    EXPECT_NEAR(std::abs(glm::dot(screen->transform().localRotation(), EulerToQuat({0, 0, 10}))), 1, 1e-6);
}

TEST_F(VideoPanel, MinimisingClosesThePlusMenuAndMaximisingSilencesTheNarration) {
    Open();
    panel->MinimizarVideo();
    EXPECT_EQ(On<Animator>("MenuInferior")->state(), "CloseButtonPlus");
    EXPECT_FALSE(On<Interfaz_Behaviour>("App")->statePlus);
    AudioSource* narration = On<AudioSource>("Narracion");
    narration->clip = Ref<AudioClip>(Resources::Make<AudioClip>("Bienvenida", 4));
    narration->Play();
    panel->MaximizarVideo();
    EXPECT_FALSE(narration->isPlaying());
}

TEST_F(VideoPanel, MaximisingDoesNothingWhileTheSmallScreenIsDragged) {
    Open();
    panel->MinimizarVideo();
    panel->stateDrag = true;
    panel->MaximizarVideo();
    EXPECT_TRUE(Active("Canvas/InterfazKX"));
    EXPECT_TRUE(DragEnabled());
    EXPECT_EQ(On<Slider>("Volumen")->value(), 0);
}

TEST_F(VideoPanel, RestartingAPausedVideoLeavesItPausedAtTheStart) {
    Frames(100);
    video->Pause();
    panel->RestartVideo();
    Frames(10);
    EXPECT_EQ(video->frame(), 0);
    EXPECT_TRUE(video->isPaused());
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(VideoPanel, SwitchingTheFeatureOffAndOnDimsThenLightsTheButtonsAndLeavesThePanelClosed) {
    Open();
    panel->EnableVideo();
    EXPECT_TRUE(Dimmed("Tutorial"));
    EXPECT_TRUE(Dimmed("Informacion"));
    EXPECT_FALSE(video->isPlaying());
    EXPECT_FALSE(panel->enableVideo);
    panel->EnableVideo();
    EXPECT_TRUE(Lit("Tutorial"));
    EXPECT_TRUE(Lit("Informacion"));
    EXPECT_TRUE(panel->enableVideo);
    Frames(5);
    EXPECT_FALSE(Active("Canvas/PanelVideo"));
    EXPECT_FALSE(Active("Canvas/InterfazVideo"));
    EXPECT_FALSE(video->isPlaying());
}

TEST_F(VideoPanel, TheFirstTapShowsTheControlsEvenWhenTheyAreShownAlready) {
    Open();
    GameObject* area = FindByPath("Canvas/InterfazVideo/AreaVideo");
    GameObject* controls = FindByPath("Canvas/InterfazVideo/AreaVideo/Controles");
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
