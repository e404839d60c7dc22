// The launcher: the recorder's mark across visits, opening scenes and the failed-load popup.
#include "launcher/LauncherContent.h"
#include "launcher/MainScene.h"
#include "launcher/SceneRecorder.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Timeline.h"
#include "platform/ui/UI.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace AllSamplesLauncher {

using namespace retablo;

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notes which chooser's own binding ran, by its place in the menu.
class ChoiceTally : public Behaviour {
public:
    // Kept in click order with repeats. The tally is rebuilt with the menu, so after a visit it
    // holds that visit's clicks only.
    std::vector<int> chosen;
    void Chose(int index) { chosen.push_back(index); }
};

// Makes the method reachable by its name, which the binding in the fixture menu relies on.
RETABLO_CLASS(ChoiceTally, Behaviour) { c.Operation("Chose", &ChoiceTally::Chose); }

// Not white and not opaque, so a mark that skipped a component would show.
constexpr Color kSceneColor{0.2f, 0.4f, 0.6f, 0.8f};
// All four components are halved, opacity included: (0.1, 0.2, 0.3, 0.4).
const Color kMarked = kSceneColor * 0.5f;

// The chooser names of the fixture menu; each test sets them before its first visit.
std::vector<std::string>& FixtureNames() {
    static std::vector<std::string> names;
    return names;
}

void BuildMenuFixture() {
    GameObject& menu = GameObject::Create("Menu");
    ChoiceTally& tally = menu.AddComponent<ChoiceTally>();
    std::vector<Ref<Button>> buttons;
    for (size_t i = 0; i < FixtureNames().size(); ++i) {
        GameObject& g = GameObject::Create(FixtureNames()[i], &menu);
        // Added before the Button. The tests read the colour through the button's targetGraphic,
        // which nothing here assigns, so the button has to find this image by itself.
        g.AddComponent<Image>().color = kSceneColor;
        Button& b = g.AddComponent<Button>();
        // The scene's own binding carries the chooser's index, so two choosers with the same name
        // can still be told apart.
        b.onClick.Bind(tally, "Chose", {Value::Number(static_cast<double>(i))});
        buttons.emplace_back(b);
    }
    // The list is filled only after the component exists, so MainScene has to read it later than
    // at its creation.
    menu.AddComponent<MainScene>().Buttons = buttons;
}

const bool registeredMenu = SceneManager::RegisterExtra("LauncherMenuFixture", BuildMenuFixture);
const bool registeredAway = SceneManager::RegisterExtra("LauncherAwayFixture", [] { GameObject::Create("Away"); });

std::vector<float> Rgba(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// The menu is built anew on each visit, while the static sceneRecorder carries the remembered name
// from one visit to the next. Buttons are looked up at each use, because a reference kept across a
// visit would point into the old scene.
class Launcher : public retablo::testing::EngineTest {
protected:
    static void Open(std::vector<std::string> names) {
        FixtureNames() = std::move(names);
        Visit();
    }
    // A visit to the menu, built anew as every scene load builds it.
    static void Visit() { ASSERT_TRUE(Engine::Instance().LoadSceneNow("LauncherMenuFixture")); }
    static void GoAway() {
        FindFirstMain().OpenScene("LauncherAwayFixture");
        // OpenScene does not switch at once; the change is complete after the next frame.
        Frames(1);
        ASSERT_EQ(SceneManager::activeScene()->name(), "LauncherAwayFixture");
    }
    static MainScene& FindFirstMain() { return *FindByPath("Menu")->GetComponent<MainScene>(); }
    static Button& At(size_t i) { return *FindFirstMain().Buttons.at(i); }
    static std::vector<float> ColorAt(size_t i) { return Rgba(At(i).targetGraphic->color); }
    static std::vector<int> Chosen() { return FindByPath("Menu")->GetComponent<ChoiceTally>()->chosen; }
    // Goes through the recorder, so it needs at least one earlier visit to the menu.
    static const std::string& Remembered() { return MainScene::sceneRecorder->buttonName; }
    static std::vector<TimelineEvent> Popups() { return Events(TimelineKind::Popup); }
};

TEST_F(Launcher, FirstStartMarksTheSparseMapChooserWithoutClickingItAndKeepsTheRecorder) {
    Open({"Guide", "SparseSpatialMap", "Tracking"});
    EXPECT_EQ(ColorAt(1), Rgba(kMarked));
    EXPECT_EQ(ColorAt(0), Rgba(kSceneColor));
    EXPECT_EQ(ColorAt(2), Rgba(kSceneColor));
    EXPECT_EQ(Remembered(), "SparseSpatialMap");
    // The first mark is only a colour and a name. Clicking as well would run the chooser's binding
    // before the user had chosen anything.
    EXPECT_THAT(Chosen(), IsEmpty());

    SceneRecorder* recorder = MainScene::sceneRecorder.get();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->gameObject().name(), "SceneRecorder");
    GoAway();
    EXPECT_EQ(MainScene::sceneRecorder.get(), recorder);
    // The recorder's object lives in the kept scene, which scene loads do not clear. That is why
    // the same pointer is still valid here.
    EXPECT_EQ(recorder->gameObject().scene(), &Engine::Instance().keptScene());
}

TEST_F(Launcher, FirstStartWithoutThatChooserMarksNothingUntilTheFirstClick) {
    Open({"Guide", "Tracking"});
    EXPECT_EQ(ColorAt(0), Rgba(kSceneColor));
    EXPECT_EQ(ColorAt(1), Rgba(kSceneColor));
    // With no default chooser to be found the name stays empty, so the first click has nothing to
    // unmark.
    EXPECT_EQ(Remembered(), "");

    At(1).Press();
    EXPECT_EQ(ColorAt(1), Rgba(kMarked));
    EXPECT_EQ(ColorAt(0), Rgba(kSceneColor));
    EXPECT_EQ(Remembered(), "Tracking");
    EXPECT_THAT(Chosen(), ElementsAre(1));
}

TEST_F(Launcher, ClickingAnotherChooserMovesTheMarkAndTheRememberedOneChangesNothing) {
    Open({"Guide", "SparseSpatialMap"});
    // This chooser is already remembered. Marking it again would give a quarter of the colour, and
    // unmarking would no longer lead back to the original.
    At(1).Press();
    EXPECT_EQ(ColorAt(1), Rgba(kMarked));  // not halved a second time
    EXPECT_EQ(Remembered(), "SparseSpatialMap");

    At(0).Press();
    EXPECT_EQ(ColorAt(1), Rgba(kSceneColor));  // unmarking undoes the mark exactly
    EXPECT_EQ(ColorAt(0), Rgba(kMarked));
    EXPECT_EQ(Remembered(), "Guide");
    EXPECT_THAT(Chosen(), ElementsAre(1, 0));  // the scene's own bindings ran on every click
}

TEST_F(Launcher, EachReturnMarksTheRememberedChooserOnceAndClicksItOnce) {
    Open({"Guide", "SparseSpatialMap", "Tracking"});
    At(2).Press();
    // The second round starts from a state that a return has made, not a user's click, so a mark
    // or listener that builds up would show there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        GoAway();
        Visit();
        EXPECT_EQ(ColorAt(2), Rgba(kMarked));
        EXPECT_EQ(ColorAt(1), Rgba(kSceneColor));  // the first start's mark is not made again
        // The single entry is the automatic click of this visit: the user's earlier press went to
        // a tally that is gone.
        EXPECT_THAT(Chosen(), ElementsAre(2));
        EXPECT_EQ(Remembered(), "Tracking");
        // The recorder's own listener came after that click, one per chooser.
        EXPECT_EQ(At(2).onClick.listenerCount(), 1);
    }
    At(0).Press();
    EXPECT_EQ(ColorAt(2), Rgba(kSceneColor));
    EXPECT_EQ(ColorAt(0), Rgba(kMarked));
}

TEST_F(Launcher, ARememberedNameThatNoChooserBearsIsIgnored) {
    Open({"Guide", "Tracking"});
    At(0).Press();
    // The remembered name is still Guide, but the next menu has no such chooser. Nothing may be
    // marked or clicked, and the press that follows must cope with no earlier mark.
    FixtureNames() = {"Video", "Maps"};
    Visit();
    EXPECT_THAT(Chosen(), IsEmpty());
    At(1).Press();
    EXPECT_EQ(ColorAt(1), Rgba(kMarked));
    EXPECT_EQ(ColorAt(0), Rgba(kSceneColor));
    EXPECT_EQ(Remembered(), "Maps");
}

TEST_F(Launcher, OfTwoChoosersWithOneNameTheLaterIsMarkedClickedAndUnmarked) {
    Open({"Twin", "Other", "Twin"});
    // A press marks the very button pressed, here the first twin, but only its name is remembered.
    At(0).Press();
    EXPECT_EQ(ColorAt(0), Rgba(kMarked));
    EXPECT_EQ(Remembered(), "Twin");

    Visit();
    // The return has just the name to go by, and the last match wins, so the mark moves from index
    // 0 to index 2.
    EXPECT_EQ(ColorAt(2), Rgba(kMarked));
    EXPECT_EQ(ColorAt(0), Rgba(kSceneColor));
    EXPECT_THAT(Chosen(), ElementsAre(2));

    At(1).Press();
    // Unmarking has to reach the same twin that was marked. Taking the first match would brighten
    // index 0 and leave this one dark.
    EXPECT_EQ(ColorAt(2), Rgba(kSceneColor));
    EXPECT_EQ(ColorAt(1), Rgba(kMarked));
}

TEST_F(Launcher, EveryFailedLoadGivesItsOwnPopupTwoSecondsLaterAndTheLauncherStays) {
    Open({"SparseSpatialMap"});
    FindFirstMain().OpenScene("Nowhere");
    // The same name again, to show that equal failures are not merged into one popup.
    FindFirstMain().OpenScene("Nowhere");
    Frames(10, 0.1);
    FindFirstMain().OpenScene("Elsewhere");
    // The clock now stands at 1.9 s, just short of the two-second delay of the first pair. The
    // next eleven frames bring it to 3.0 s, when the third popup, asked for at 1.0 s, is due.
    Frames(9, 0.1);
    EXPECT_THAT(Popups(), IsEmpty());
    Frames(11, 0.1);

    auto popups = Popups();
    ASSERT_EQ(popups.size(), 3u);
    for (size_t i = 0; i < popups.size(); ++i) {
        EXPECT_EQ(popups[i].text, LoadFailureMessage(i < 2 ? "Nowhere" : "Elsewhere"));
        EXPECT_EQ(popups[i].seconds, 10);
        EXPECT_NEAR(popups[i].time, i < 2 ? 2.0 : 3.0, 1e-6);
    }
    EXPECT_EQ(popups[0].text,
              "Nowhere\nLooks like the above scene couldn't be loaded.\n"
              "Please check if the scene has been added to the build settings.\n"
              "To add a scene to the build settings use the menu File->Build Settings...");
    EXPECT_EQ(SceneManager::activeScene()->name(), "LauncherMenuFixture");
    // Each failure is also logged as an error, one for one with the popups.
    EXPECT_EQ(Events(TimelineKind::Error).size(), 3u);
}

TEST_F(Launcher, AGoodLoadGivesNoPopup) {
    Open({"SparseSpatialMap"});
    GoAway();
    // Three seconds, longer than the delay of a failure popup, so one that was wrongly scheduled
    // would have appeared.
    Frames(30, 0.1);
    EXPECT_THAT(Popups(), IsEmpty());
}

// The real menu: every opening button, behind its chooser, opens its scene, or says so
// when the scene is not in the build yet.
TEST_F(Launcher, EveryOpeningButtonOfTheMenuOpensItsSceneOrSaysItCouldNot) {
    for (auto& group : kGroups)
        for (auto scene : group.scenes) {
            const std::string name(scene);
            SCOPED_TRACE(name);
            // Loads the menu afresh for each scene, since the button pressed before may have led
            // away from it.
            ASSERT_TRUE(Engine::Instance().LoadSceneNow(kSceneName));
            // Drops the events of earlier rounds, so the popups counted below belong to this scene
            // alone.
            Timeline::Clear();
            Button* chooser = FindControl<Button>(std::string(group.chooser));
            ASSERT_NE(chooser, nullptr);
            chooser->Press();
            Button* open = FindControl<Button>(OpenButtonName(scene));
            ASSERT_NE(open, nullptr);
            ASSERT_TRUE(open->pressable());  // its panel is the one the chooser showed
            open->Press();
            // Two and a half seconds, enough for the scene change and for a popup delayed by two.
            Frames(25, 0.1);

            bool built = SceneManager::InBuildList(scene);
            EXPECT_EQ(SceneManager::activeScene()->name(), built ? name : std::string(kSceneName));
            int failures = 0;
            // Counts only popups with this scene's exact failure text and length, as an opened
            // scene may show popups of its own.
            for (auto& p : Popups()) failures += p.text == LoadFailureMessage(name) && p.seconds == 10;
            EXPECT_EQ(failures, built ? 0 : 1);
        }
}

}  // namespace
}  // namespace AllSamplesLauncher
