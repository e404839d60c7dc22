// The target dispatcher: registration of the six targets, the chain from a found or lost
// target to narration, pages and body model, and the four log lines.
#include "guide/BodyGuideContent.h"
#include "guide/ImageTrackingSample.h"
#include "platform/engine/Time.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace ImageTracking_ImageTarget {

using namespace retablo;

namespace {

using ::testing::ElementsAre;
using retablo::testing::EngineTest;

// Neither lookup is checked, so the name must be that of an active target that carries the
// component. A wrong name would crash the test instead of failing it.
ImageTargetController& Controller(const char* target) {
    return *GameObject::Find(target)->GetComponent<ImageTargetController>();
}

// Puts each test in the full guide scene, one frame old, with an empty log.
class Dispatcher : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::Instance().LoadSceneNow("BodyGuide");
        // The load lines are written in this first frame, so it has to run before the log is
        // cleared. Otherwise six of them would precede the lines a test expects.
        Frames(1);
        Timeline::Clear();
    }
    // Reports the clip only while it plays: one that is still assigned but has stopped counts as
    // silence.
    static std::string Heard() {
        auto* s = GameObject::Find("App")->GetComponent<AudioSource>();
        return s->isPlaying() ? s->clip->name() : "";
    }
    // The body hangs two levels below a target, under the target's child, so the grandparent's
    // name is the target's. A body that hangs under nothing gives "none".
    static std::string BodyOn() {
        GameObject* body = FindByPath("Body");
        return body && body->parent() ? body->parent()->parent()->name() : "none";
    }
    static std::string Content() {
        auto* scroll = FindByPath("ScrollPaginado")->GetComponent<ScrollRect>();
        return scroll->content ? scroll->content->gameObject().name() : "none";
    }
    // Reads the object's own flag, not its parents', so a page set can count as shown while
    // something above it is hidden.
    static bool Shown(const char* path) { return FindByPath(path)->activeSelf(); }
};

TEST_F(Dispatcher, AllSixTargetsLoadAtStartAndEachEventWritesItsLine) {
    // SetUp has already run the first frame of this scene and cleared its lines, so the scene is
    // loaded afresh to see them.
    Engine::Instance().LoadSceneNow("BodyGuide");
    EXPECT_TRUE(Logs().empty());  // loads come with the first frame
    Frames(1);
    std::vector<std::string> loads;
    // Ids count from 1 in the order of kSystems, so oseo at index 2 gets id 3.
    for (size_t i = 0; i < BodyGuide::kSystems.size(); ++i)
        loads.push_back(fmt::format("Load target {{id = {}, name = {}, size = (0.2, 0.3)}} into ImageTracker => True", i + 1,
                                    BodyGuide::kSystems[i].image));
    EXPECT_EQ(Logs(), loads);

    Timeline::Clear();
    ImageTargetController& oseo = Controller("ImageTarget-Oseo");
    oseo.ReportFound();
    oseo.ReportLost();
    // A failed load reported later writes the same line as at the start, with False at its end.
    oseo.ReportLoad(false);
    oseo.ReportUnload(true);
    oseo.ReportUnload(false);
    EXPECT_THAT(Logs(), ElementsAre("Found target {id = 3, name = oseo}", "Lost target {id = 3, name = oseo}",
                                    "Load target {id = 3, name = oseo, size = (0.2, 0.3)} into ImageTracker => False",
                                    "Unload target {id = 3, name = oseo} => True",
                                    "Unload target {id = 3, name = oseo} => False"));
}

TEST_F(Dispatcher, AFoundTargetBringsItsNarrationPagesAndBody) {
    // No frame runs between this report and the label check below, so title, pages, content and
    // body must all change within the call.
    Controller("ImageTarget-Oseo").ReportFound();
    EXPECT_EQ(Heard(), "Sistema_Oseo_Titulo");
    EXPECT_TRUE(Shown("Canvas/InterfazKX/MenuPaginado/ScrollPaginado/Paginado_Oseo"));
    EXPECT_EQ(Content(), "Paginado_Oseo");
    EXPECT_EQ(BodyOn(), "ImageTarget-Oseo");
    EXPECT_TRUE(Shown("Body/Etiquetas/Sistema_Oseo"));
    while (Time::time() < 2.05) Frames(1);
    EXPECT_EQ(Heard(), "Sistema_Oseo");
}

TEST_F(Dispatcher, ASecondTargetTakesOverAndALossOfEitherClearsTheScreen) {
    Controller("ImageTarget-Oseo").ReportFound();
    Frames(30);
    // The first target has not been reported lost, so both count as tracked from here on.
    Controller("ImageTarget-Nervioso").ReportFound();
    EXPECT_EQ(Heard(), "Sistema_Nervioso_Titulo");
    EXPECT_EQ(Content(), "Paginado_Nervioso");
    EXPECT_TRUE(Shown("Canvas/InterfazKX/MenuPaginado/ScrollPaginado/Paginado_Oseo"));  // not hidden by the second
    EXPECT_EQ(BodyOn(), "ImageTarget-Nervioso");
    EXPECT_FALSE(Shown("Body/Etiquetas/Sistema_Oseo"));

    // The first target goes while the second is still tracked: everything goes all the same.
    Controller("ImageTarget-Oseo").ReportLost();
    // The pages and the body change within the report, but the sound stops only at the narration's
    // next frame step.
    Frames(1);
    EXPECT_EQ(Heard(), "");
    EXPECT_FALSE(Shown("Canvas/InterfazKX/MenuPaginado/ScrollPaginado/Paginado_Oseo"));
    EXPECT_EQ(FindByPath("MenuPaginado")->GetComponent<Animator>()->state(), "Cerrar_Paginado");
    EXPECT_EQ(BodyOn(), "none");
    // BodyOn answers "none" for a missing body too. This line shows that the object still exists
    // and has been switched off.
    EXPECT_FALSE(Shown("Body"));
    Frames(150);  // both follow-ups come due while the lost flag stands
    EXPECT_EQ(Heard(), "");
}

// A loss does not cancel the follow-up that waits for the title's end, so after the second find
// two of them are pending.
TEST_F(Dispatcher, FoundLostFoundWithinATitleRunsTheWholeChainTwice) {
    ImageTargetController& oseo = Controller("ImageTarget-Oseo");
    oseo.ReportFound();
    Frames(30);
    oseo.ReportLost();
    Frames(1);
    EXPECT_EQ(BodyOn(), "none");
    // Finding the target again clears the lost flag, so the follow-up left from the first find is
    // no longer silenced when it comes due.
    oseo.ReportFound();
    EXPECT_EQ(BodyOn(), "ImageTarget-Oseo");
    EXPECT_EQ(Heard(), "Sistema_Oseo_Titulo");
    while (Time::time() < 2.03) Frames(1);  // the first follow-up: the main clip cuts off the second title
    EXPECT_EQ(Heard(), "Sistema_Oseo");
    EXPECT_THAT(Logs(), ElementsAre("Found target {id = 3, name = oseo}", "Lost target {id = 3, name = oseo}",
                                    "Found target {id = 3, name = oseo}"));
}

// The guide's targets with one of them spoilt, and nothing else but the dispatcher.
enum class Spoilt { Missing, Inactive, NoController, NoChild };

// Builds the targets by hand and spoils the third, oseo, in the given way. The other five are
// complete in each variant.
void BuildSpoilt(Spoilt how) {
    GameObject& trackerObject = GameObject::Create("ImageTracker");
    ImageTracker& tracker = trackerObject.AddComponent<ImageTracker>();
    for (size_t i = 0; i < BodyGuide::kSystems.size(); ++i) {
        const auto& s = BodyGuide::kSystems[i];
        const bool third = i == 2;
        if (third && how == Spoilt::Missing) continue;
        GameObject& target = GameObject::Create(std::string(s.target));
        if (!(third && how == Spoilt::NoChild)) GameObject::Create(std::string(s.system), &target);
        // The target and its child exist by now, so the controller is all that it lacks.
        if (third && how == Spoilt::NoController) continue;
        auto& c = target.AddComponent<ImageTargetController>();
        c.targetName = std::string(s.image);
        // Neither number has a single decimal, which shows the rounding in the log: 1.04 and 0.26
        // are written as (1.0, 0.3).
        c.size = {1.04f, 0.26f};
        c.tracker = Ref<ImageTracker>(tracker);
        // Switched off last, with child and controller in place, so that being inactive is all
        // that sets it apart.
        if (third && how == Spoilt::Inactive) target.SetActive(false);
    }
    // Added once the targets stand. App gets no audio source, narration or panels, so the
    // dispatcher has to cope without them.
    GameObject::Create("App").AddComponent<ImageTrackingSample>();
}
// The initialiser runs before the tests start, so the scenes can be loaded by name. The && chain
// stops at the first registration that fails.
const bool registeredMissingTarget = SceneManager::RegisterExtra("FixtureMissingTarget", [] { BuildSpoilt(Spoilt::Missing); }) &&
                        SceneManager::RegisterExtra("FixtureInactiveTarget", [] { BuildSpoilt(Spoilt::Inactive); }) &&
                        SceneManager::RegisterExtra("FixtureTargetWithoutController", [] { BuildSpoilt(Spoilt::NoController); }) &&
                        SceneManager::RegisterExtra("FixtureTargetWithoutChild", [] { BuildSpoilt(Spoilt::NoChild); });

// The parameter is a scene name. It does not derive from Dispatcher, whose SetUp would load the
// full guide first.
class SpoiltTarget : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpoiltTarget, IsSkippedAndTheOthersStillRegister) {
    Engine::Instance().LoadSceneNow(GetParam());
    Frames(1);
    auto* d = GameObject::Find("App")->GetComponent<ImageTrackingSample>();
    EXPECT_TRUE(d->controllerRespiratorio && d->controllerCirculatorio);
    EXPECT_FALSE(d->controllerOseo);
    EXPECT_TRUE(d->controllerDigestivo && d->controllerMuscular && d->controllerNervioso);
    auto logs = Logs();
    // An ASSERT, because logs[2] below would read past the end of a shorter list.
    ASSERT_EQ(logs.size(), 5u);
    // Ids are counted over the targets that register, not over kSystems: with oseo skipped,
    // digestivo moves up from 4 to 3 and nervioso from 6 to 5.
    EXPECT_EQ(logs[2], "Load target {id = 3, name = digestivo, size = (1.0, 0.3)} into ImageTracker => True");
    Timeline::Clear();
    d->controllerNervioso->ReportFound();  // with no narration, panels or presenter wired: only the line
    EXPECT_THAT(Logs(), ElementsAre("Found target {id = 5, name = nervioso}"));
}

// The scene without a child is left out, since its target does register and would break the count
// of five. It has its own test below.
INSTANTIATE_TEST_SUITE_P(Scenes, SpoiltTarget,
                         ::testing::Values("FixtureMissingTarget", "FixtureInactiveTarget", "FixtureTargetWithoutController"),
                         [](const auto& info) { return retablo::testing::CaseName(info.param); });

// The child is needed for what is shown, not for registration, so oseo keeps its id 3 and both
// events write their lines.
TEST_F(Dispatcher, ATargetWithoutAChildStillReportsAndShowsNothing) {
    Engine::Instance().LoadSceneNow("FixtureTargetWithoutChild");
    Frames(1);
    Timeline::Clear();
    auto* d = GameObject::Find("App")->GetComponent<ImageTrackingSample>();
    ASSERT_TRUE(d->controllerOseo);
    d->controllerOseo->ReportFound();
    d->controllerOseo->ReportLost();
    EXPECT_THAT(Logs(), ElementsAre("Found target {id = 3, name = oseo}", "Lost target {id = 3, name = oseo}"));
}

}  // namespace
}  // namespace ImageTracking_ImageTarget
