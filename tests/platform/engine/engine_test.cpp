// The engine's semantics: frame order, waits, destruction, placement, clones, scene loads.
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <glm/gtc/epsilon.hpp>

namespace retablo {
namespace {

// Drives the engine frame by frame and compares what behaviours, references, scenes and services
// did with exact expectations. Recorder behaviours append "tag:moment" strings to this one static
// list, so the order of entries across objects is the evidence; tests clear it between stages to
// look at one stage alone. Other tests use small behaviours of their own that keep a count or a
// frame number. The plain TEST cases need no running engine and check the angle, formatting and
// event helpers directly.
std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}

// Writes every lifecycle moment it sees into the journal.
class Recorder : public Behaviour {
public:
    // Prefixes each note, so several recorders can share the journal and still be told apart.
    std::string tag = "r";
    bool waitEndOfFrame = false;
    Ref<GameObject> other;

    void Note(const std::string& what) { Journal().push_back(tag + ":" + what); }

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    // The routine starts inside the first frame, so its first NextFrame wait ends one frame later:
    // "routine" is missing from the frame that notes "Start".
    void Start() override {
        Note("Start");
        StartRoutine(EveryFrame());
    }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void OnPostRender() override { Note("OnPostRender"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    // Has no exit of its own; it stops when its object goes. Each pass covers one frame: it
    // resumes after Update, then again after OnPostRender.
    Routine EveryFrame() {
        for (;;) {
            co_await NextFrame{};
            Note("routine");
            co_await WaitForEndOfFrame{};
            Note("endOfFrame");
        }
    }
};

// The clone test relies on both fields: it expects tag to be copied and other to be redirected
// when it points inside the cloned tree.
RETABLO_CLASS(Recorder, Behaviour) {
    c.Field("tag", &Recorder::tag);
    c.Field("other", &Recorder::other);
}

class EngineSemantics : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The journal outlives a test, so without this a test would begin with notes of the one
        // before. Coming last, it also drops anything noted during the base set-up.
        Journal().clear();
    }
};

TEST_F(EngineSemantics, OneFrameRunsItsMomentsInTheDocumentedOrder) {
    GameObject& cam = GameObject::Create("Cam");
    // OnPostRender is noted here because a camera shares the object; the recorder in the
    // activation test has none and doesn't get that call.
    cam.AddComponent<Camera>();
    cam.AddComponent<Recorder>();
    // AddComponent itself runs Awake and OnEnable on an active object; Start is left for the next
    // frame.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    Journal().clear();

    Frames(1, 0.03);  // time 0.03: one physics step is due; the routine waits from Start
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Start", "r:FixedUpdate", "r:Update", "r:OnPostRender"}));
    Journal().clear();

    Frames(1, 0.03);  // time 0.06: fixed time 0.02 -> 0.04 -> 0.06, two steps
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:FixedUpdate", "r:FixedUpdate", "r:Update", "r:routine",
                                                   "r:OnPostRender", "r:endOfFrame"}));
    Journal().clear();

    GameObject::Destroy(&cam);
    // Time goes from 0.06 to 0.07, short of the next physics step at 0.08, so no FixedUpdate
    // appears. The destroyed object still gets the whole frame, and its OnDisable and OnDestroy
    // come after even the end-of-frame routine.
    Frames(1, 0.01);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Update", "r:routine", "r:OnPostRender", "r:endOfFrame",
                                                   "r:OnDisable", "r:OnDestroy"}));
}

TEST_F(EngineSemantics, PhysicsStepsFollowGameTimeWhateverTheFrameLength) {
    Time::SetFixedDeltaTime(0.02);
    struct Counter : Behaviour {
        int steps = 0;
        void FixedUpdate() override { ++steps; }
    };
    auto& c = GameObject::Create("C").AddComponent<Counter>();
    // 0.05 is not a multiple of 0.02, so the remainder must carry over: time 0.05 has room for 2
    // steps and 0.10 for 5, which makes 2 and 3 in turn, 50 in 20 frames. Dropping the remainder
    // would give 40.
    Frames(20, 0.05);  // one second of game time
    EXPECT_EQ(c.steps, 50);
    // Here a frame is shorter than a step, so some frames get none; the second second still adds
    // 50.
    Frames(60, 1.0 / 60);
    EXPECT_EQ(c.steps, 100);
}

class Waiter : public Behaviour {
public:
    double seconds = 0;
    // -1 means still waiting; the test loop runs until this turns non-negative.
    long resumedAt = -1;
    // Reads seconds when it reaches the wait, so set that before starting the routine.
    Routine Wait() {
        co_await WaitForSeconds{seconds};
        resumedAt = Time::frameCount();
    }
};

// resumeFrame is the absolute frame count, so it includes the startFrames run beforehand.
struct WaitCase {
    const char* name;
    double dt, seconds;
    int startFrames;  // frames run before the wait starts
    long resumeFrame;
};

class WaitResumes : public testing::EngineTest, public ::testing::WithParamInterface<WaitCase> {};

// A wait resumes at the first frame whose game time has reached its end, never in the frame
// that started it.
TEST_P(WaitResumes, AtTheFirstFrameAfterItsTime) {
    const WaitCase& w = GetParam();
    auto& b = GameObject::Create("W").AddComponent<Waiter>();
    Frames(w.startFrames, w.dt);
    b.seconds = w.seconds;
    b.StartRoutine(b.Wait());
    // The limit of 200 frames turns a wait that never ends into a failed comparison with -1
    // instead of a hang.
    for (int i = 0; i < 200 && b.resumedAt < 0; ++i) Frames(1, w.dt);
    EXPECT_EQ(b.resumedAt, w.resumeFrame);
}

// OnAFrame shows that reaching the end time is enough, without passing it. StartedAtTheFirstFrame
// begins at 1/60 and ends at 31/60, hence frame 31 and not 30. ZeroStillWaitsAFrame starts after
// frame 2 and resumes in frame 3, though its time is already up.
INSTANTIATE_TEST_SUITE_P(Cases, WaitResumes,
                         ::testing::Values(WaitCase{"BetweenFrames", 0.1, 0.25, 0, 3},  // 0.3 is the first frame past 0.25
                                           WaitCase{"OnAFrame", 0.1, 0.3, 0, 3},
                                           WaitCase{"StartedAtTheFirstFrame", 1.0 / 60, 0.5, 1, 31},
                                           WaitCase{"ZeroStillWaitsAFrame", 0.1, 0, 2, 3},
                                           WaitCase{"WithinOneLongFrame", 0.5, 0.1, 0, 1}),
                         testing::ByName());

TEST_F(EngineSemantics, DestructionWaitsForTheEndOfTheFrameThenEveryReferenceIsAbsent) {
    GameObject& parent = GameObject::Create("Parent");
    GameObject& child = GameObject::Create("Child", &parent);
    Recorder& rec = child.AddComponent<Recorder>();
    // Taken while the objects live: after the frame the plain references above must not be used,
    // and these are what can still be asked.
    Ref<GameObject> parentRef(parent), childRef(child);
    Ref<Recorder> recRef(rec);

    struct Killer : Behaviour {
        Ref<GameObject> victim;
        bool sawItAfterDestroy = false;
        void Update() override {
            if (!victim) return;
            // Only the parent is destroyed; the child and its recorder must go with it, which
            // childRef and recRef check.
            GameObject::Destroy(victim.get());
            sawItAfterDestroy = static_cast<bool>(victim);  // still there until the frame ends
        }
    };
    auto& killer = GameObject::Create("Killer").AddComponent<Killer>();
    killer.victim = parentRef;
    Frames(1);
    EXPECT_TRUE(killer.sawItAfterDestroy);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(recRef);
    EXPECT_EQ(GameObject::Find("Child"), nullptr);
    EXPECT_EQ(Value::Ref(recRef.get()).ToString(), "none");
    EXPECT_NE(std::find(Journal().begin(), Journal().end(), "r:OnDestroy"), Journal().end());
}

TEST_F(EngineSemantics, ReparentingKeepsTheWorldPlacement) {
    GameObject& a = GameObject::Create("A");
    a.transform().SetPosition({1, 2, 3});
    a.transform().SetEulerAngles({0, 90, 0});
    // A uniform scale matters here: with unequal axes, the turned child would be sheared and no
    // local scale could give back its exact world scale.
    a.transform().SetLocalScale({2, 2, 2});
    GameObject& b = GameObject::Create("B");
    b.transform().SetPosition({5, -1, 4});
    b.transform().SetEulerAngles({30, 45, 10});
    b.transform().SetLocalScale({1, 3, 1});

    const glm::vec3 pos = b.transform().position(), scale = b.transform().lossyScale();
    const glm::quat rot = b.transform().rotation();
    b.transform().SetParent(&a.transform());
    EXPECT_EQ(b.parent(), &a);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(b.transform().position(), pos, 1e-4f)));
    // q and -q are the same rotation, so the dot product may be 1 or -1; hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(b.transform().rotation(), rot)), 1.0f, 1e-5f);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(b.transform().lossyScale(), scale, 1e-4f)));
    // World scale (1, 3, 1) divided by the parent's 2 gives the new local scale.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(b.transform().localScale(), glm::vec3(0.5f, 1.5f, 0.5f), 1e-4f)));

    // The child now moves with its parent.
    a.transform().SetPosition({0, 0, 0});
    EXPECT_FALSE(glm::all(glm::epsilonEqual(b.transform().position(), pos, 1e-3f)));

    const glm::vec3 before = b.transform().position();
    // Without a parent, local and world position are the same, so the local one must take over the
    // last world value.
    b.transform().SetParent(nullptr);
    EXPECT_EQ(b.parent(), nullptr);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(b.transform().localPosition(), before, 1e-4f)));
}

TEST(EulerAngles, AgreeWithQuaternionsUnderTheDocumentedOrder) {
    // Forward is +z, right +x, up +y; a positive turn about up takes forward towards right.
    glm::quat yaw = EulerToQuat({0, 90, 0});
    EXPECT_TRUE(glm::all(glm::epsilonEqual(yaw * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0), 1e-5f)));
    // z first, then x, then y: q = Ry * Rx * Rz.
    glm::vec3 e{30, 45, 60};
    // The rightmost factor acts first, so the product reads in reverse of the order of turns.
    glm::quat q = glm::angleAxis(glm::radians(45.f), glm::vec3(0, 1, 0)) *
                  glm::angleAxis(glm::radians(30.f), glm::vec3(1, 0, 0)) *
                  glm::angleAxis(glm::radians(60.f), glm::vec3(0, 0, 1));
    EXPECT_NEAR(std::abs(glm::dot(EulerToQuat(e), q)), 1.f, 1e-6f);

    // At a pitch of 90 the other two angles turn about the same axis and many triples name one
    // rotation, so the loop compares rotations, not angles.
    for (glm::vec3 angles : {glm::vec3{90, 180, 0}, glm::vec3{10, 20, 30}, glm::vec3{300, 5, 270},
                             glm::vec3{0, 359, 0}, glm::vec3{45, 0, 0}}) {
        glm::vec3 back = QuatToEuler(EulerToQuat(angles));
        // The same rotation, whichever triple names it.
        EXPECT_NEAR(std::abs(glm::dot(EulerToQuat(back), EulerToQuat(angles))), 1.f, 1e-5f)
            << angles.x << " " << angles.y << " " << angles.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.f);
            // In float, a tiny negative angle plus 360 rounds to 360 itself, so the strict bound
            // also guards angles close to zero.
            EXPECT_LT(back[i], 360.f);
        }
    }
    // Read back as given when the pitch is inside (-90, 90).
    glm::vec3 back = QuatToEuler(EulerToQuat({10, 20, 30}));
    EXPECT_TRUE(glm::all(glm::epsilonEqual(back, glm::vec3(10, 20, 30), 1e-3f)));
}

TEST_F(EngineSemantics, ClonesPointIntoThemselvesAndKeepOutsideReferences) {
    GameObject& outside = GameObject::Create("Outside");
    GameObject& tmpl = GameObject::Create("Template");
    GameObject& inner = GameObject::Create("Inner", &tmpl);
    Recorder& rec = tmpl.AddComponent<Recorder>();
    rec.tag = "tmpl";
    // One reference points inside the cloned tree and the other, on inner, outside it: the first
    // must move to the copy's own child, the second must stay.
    rec.other = Ref<GameObject>(inner);
    Recorder& rec2 = inner.AddComponent<Recorder>();
    rec2.other = Ref<GameObject>(outside);
    tmpl.AddComponent<Image>();
    Button& button = tmpl.AddComponent<Button>();
    button.onClick.Bind(rec2, "noSuchOperation");  // a scene error is logged, the binding kept
    GameObject& holder = GameObject::Create("Holder");
    holder.transform().SetPosition({10, 0, 0});
    tmpl.transform().SetPosition({1, 0, 0});

    Journal().clear();
    GameObject& copy = GameObject::Instantiate(tmpl, &holder);
    EXPECT_EQ(copy.name(), "Template");
    EXPECT_EQ(copy.parent(), &holder);
    // Cloning under a parent keeps the world placement: with the holder at x = 10 the copy stays
    // at world x = 1, so its local x is -9.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(copy.transform().position(), glm::vec3(1, 0, 0), 1e-5f)));
    auto* copyRec = copy.GetComponent<Recorder>();
    ASSERT_NE(copyRec, nullptr);
    EXPECT_EQ(copyRec->tag, "tmpl");
    ASSERT_EQ(copy.transform().childCount(), 1);
    GameObject& copyInner = copy.transform().GetChild(0).gameObject();
    EXPECT_EQ(copyRec->other.get(), &copyInner);
    EXPECT_EQ(copyInner.GetComponent<Recorder>()->other.get(), &outside);
    auto* copyButton = copy.GetComponent<Button>();
    // Stops the test here if the binding was lost, since the next line indexes into the list.
    ASSERT_EQ(copyButton->onClick.bindings().size(), 1u);
    EXPECT_EQ(copyButton->onClick.bindings()[0].target.get(), copyInner.GetComponent<Recorder>());
    // The test never sets targetGraphic, yet the copy's button must name the Image on its own
    // object, not the template's.
    EXPECT_EQ(copyButton->targetGraphic.get(), copy.GetComponent<Image>());
    // The clone's behaviours woke once the whole clone existed.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "tmpl:Awake"), 1);
}

TEST_F(EngineSemantics, InactiveObjectsWakeWhenFirstActivated) {
    GameObject& g = GameObject::Create("G");
    g.SetActive(false);
    Recorder& r = g.AddComponent<Recorder>();
    Frames(2);
    EXPECT_TRUE(Journal().empty());
    // Wakes the recorder within the call, without waiting for a frame.
    g.SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    r.SetEnabled(false);
    // Cleared after the disabling, so that notes made by SetEnabled don't count against the empty
    // frame below.
    Journal().clear();
    Frames(1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{}));  // disabled: no Start, no Update
    r.SetEnabled(true);
    Frames(1);
    // Awake isn't repeated, and Start, held back while disabled, comes just before the first
    // updates.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r:OnEnable", "r:Start", "r:FixedUpdate", "r:Update"}));
}

void BuildFixtureA() {
    GameObject::Create("OnlyInA");
    GameObject& kept = GameObject::Create("Kept");
    GameObject::DontDestroyOnLoad(kept);
    kept.AddComponent<Recorder>().tag = "kept";
    // Its wait is meant to be cut short: the scene is replaced before the second is over, and the
    // log line must then not appear.
    struct Timer : Behaviour {
        Routine Later() {
            co_await WaitForSeconds{1};
            Debug::Log("timer fired");
        }
        void Start() override { StartRoutine(Later()); }
    };
    GameObject::Create("Timer").AddComponent<Timer>();
}
void BuildFixtureB() { GameObject::Create("OnlyInB"); }
// The constants aren't read; their initialisers register the builders before the tests run, so
// that scenes can be loaded by these names.
const bool registeredA = SceneManager::RegisterExtra("FixtureEngineA", BuildFixtureA);
const bool registeredB = SceneManager::RegisterExtra("FixtureEngineB", BuildFixtureB);

TEST_F(EngineSemantics, KeptObjectsSurviveLoadsAndRoutinesEndWithTheirScene) {
    ASSERT_TRUE(Engine::Instance().LoadSceneNow("FixtureEngineA"));
    Frames(1);
    Ref<GameObject> kept(GameObject::Find("Kept")), onlyA(GameObject::Find("OnlyInA"));
    ASSERT_TRUE(kept);
    SceneManager::LoadScene("FixtureEngineB");  // takes effect at the next frame
    // LoadScene only files a request, unlike LoadSceneNow, so objects of scene A are still there
    // until the next frame.
    EXPECT_TRUE(onlyA);
    Frames(1);
    EXPECT_EQ(SceneManager::activeScene()->name(), "FixtureEngineB");
    EXPECT_FALSE(onlyA);
    EXPECT_TRUE(kept);
    EXPECT_NE(GameObject::Find("OnlyInB"), nullptr);
    Frames(120);
    EXPECT_EQ(std::count(Logs().begin(), Logs().end(), "timer fired"), 0);
    // A second load of A makes a second kept object; the first one stays.
    Engine::Instance().LoadSceneNow("FixtureEngineA");
    EXPECT_EQ(Engine::Instance().keptScene().roots().size(), 2u);
}

TEST_F(EngineSemantics, LoadingAnUnknownSceneLogsAndChangesNothing) {
    Engine::Instance().LoadSceneNow("FixtureEngineA");
    SceneManager::LoadScene("NoSuchScene");
    Frames(1);
    EXPECT_EQ(SceneManager::activeScene()->name(), "FixtureEngineA");
    // Calling back() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(Logs().empty());
    EXPECT_EQ(Logs().back(), "Scene 'NoSuchScene' couldn't be loaded because it is not in the build list.");
}

TEST_F(EngineSemantics, FindSeesOnlyActiveObjectsAndComponentsSearchTheHierarchy) {
    GameObject& root = GameObject::Create("Root");
    GameObject& mid = GameObject::Create("Mid", &root);
    GameObject& leaf = GameObject::Create("Leaf", &mid);
    leaf.AddComponent<Image>();
    root.AddComponent<Text>();
    mid.AddComponent<Text>();
    mid.SetActive(false);
    // Leaf is active itself, but its inactive parent hides it from Find; FindByPath below reaches
    // it all the same.
    EXPECT_EQ(GameObject::Find("Leaf"), nullptr);
    EXPECT_EQ(FindByPath("Root/Mid/Leaf"), &leaf);
    EXPECT_EQ(FindByPath("Mid/Leaf"), &leaf);  // from the first object of that name
    EXPECT_EQ(root.GetComponentInChildren<Image>(), nullptr);
    EXPECT_EQ(root.GetComponentInChildren<Image>(true), leaf.GetComponent<Image>());
    // With true the nearest Text upwards wins even on an inactive object. Without it, the search
    // goes past Mid to Root.
    EXPECT_EQ(leaf.GetComponentInParent<Text>(true), mid.GetComponent<Text>());
    EXPECT_EQ(leaf.GetComponentInParent<Text>(), root.GetComponent<Text>());  // the inactive one is passed over
    mid.SetActive(true);
    EXPECT_EQ(GameObject::Find("Leaf"), &leaf);
    EXPECT_EQ(leaf.GetComponentInParent<Text>(), mid.GetComponent<Text>());
}

TEST(LogFormat, NumberedPlaceholdersDoubledBracesAndFlags) {
    // Of the three closing braces, the first ends {1} and the other two make one literal brace.
    EXPECT_EQ(Format("Found target {{id = {0}, name = {1}}}", 3, "oseo"), "Found target {id = 3, name = oseo}");
    EXPECT_EQ(Format("{1} before {0}", "a", "b"), "b before a");
    EXPECT_EQ(Format("=> {0}", true), "=> True");
    EXPECT_EQ(Format("=> {0}", false), "=> False");
}

// The services step in their declared order whatever order they started in; one that starts
// or stops while they step takes effect from the next frame.
TEST_F(EngineSemantics, ServicesStepInTheirDeclaredOrder) {
    ServiceSteps& services = Engine::Instance().services;
    std::vector<std::string> ran;
    // Added first but expected last: the ServiceStep value sets the order, and steps with the same
    // value run as added. They capture locals by reference, so no frame may run with them still
    // added after the test returns.
    services.Add(ServiceStep::Audio, [&] { ran.push_back("audio"); });
    const auto video = services.Add(ServiceStep::Video, [&] { ran.push_back("video 1"); });
    services.Add(ServiceStep::ArSession, [&] {
        ran.push_back("session");
        // Added in the middle of a frame, so "dense" is missing from the first list and stands
        // between session and video in the second.
        if (ran.size() == 1) services.Add(ServiceStep::DenseMesh, [&] { ran.push_back("dense"); });
    });
    services.Add(ServiceStep::Video, [&] {
        ran.push_back("video 2");
        // "video 1" has already run in this frame, so its removal first shows in the next.
        services.Remove(video);
    });
    Engine::Instance().RunFrame(0.02);
    EXPECT_EQ(ran, (std::vector<std::string>{"session", "video 1", "video 2", "audio"}));
    ran.clear();
    Engine::Instance().RunFrame(0.02);
    EXPECT_EQ(ran, (std::vector<std::string>{"session", "dense", "video 2", "audio"}));
}

TEST(Events, AddRemoveAndRaiseWithoutSubscribers) {
    Event<int> e;
    e.Invoke(1);  // nobody listens: nothing happens
    int sum = 0;
    auto id = e.Add([&](int v) { sum += v; });
    e.Add([&](int v) { sum += 10 * v; });
    e.Invoke(2);
    // 2 from the first handler and 10 * 2 from the second.
    EXPECT_EQ(sum, 22);
    e.Remove(id);
    e.Invoke(1);
    // Only the second handler is left and adds 10; with the first still there the sum would be 33.
    EXPECT_EQ(sum, 32);
}

}  // namespace
}  // namespace retablo
