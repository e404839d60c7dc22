// The body-system model presenter and the guide's opening, on small fixture scenes.
#include "guide/Config_App.h"
#include "guide/SystemsHumanBody.h"
#include "platform/engine/Time.h"
#include "tests/Fixture.h"

#include <glm/gtc/epsilon.hpp>

namespace BodyGuide {

using namespace retablo;

namespace {

using retablo::testing::EngineTest;

// Two systems, each of a "Body_2" and two parts, two targets, and labels (one name twice).
class Presenter : public EngineTest {
protected:
    // Builds the scene by hand and wakes the presenter last, so that what it records on waking is
    // the pose set here: zoom 5, the camera at (0, 1, -3) and the body turned by 30 degrees.
    void SetUp() override {
        EngineTest::SetUp();
        GameObject& cam = GameObject::Create("Camera3D");
        cam.transform().SetPosition({0, 1, -3});
        Camera& camera = cam.AddComponent<Camera>();
        zoom = &cam.AddComponent<PinchZoom>();
        zoom->zoom = 5;
        for (const char* t : {"TargetA", "TargetB"}) {
            GameObject& target = GameObject::Create(t);
            // Index 6 is the letter after "Target", which puts A at x = 1 and B at x = -1. In the
            // model names below, index 8 is the letter after "Sistema_".
            target.transform().SetPosition({t[6] == 'A' ? 1.f : -1.f, 0, 2});
            target.transform().SetEulerAngles({0, 45, 0});
            GameObject::Create(t[6] == 'A' ? "Sistema_A" : "Sistema_B", &target);
        }
        body = &GameObject::Create("Body");
        body->transform().SetEulerAngles({0, 30, 0});  // so rest angles differ from creation ones
        body->SetActive(false);
        for (const char* m : {"Sistema_A", "Sistema_B"}) {
            GameObject& model = GameObject::Create(m, body);
            model.transform().SetLocalEulerAngles({90, 180, 0});
            // Body_2 is created first, so it is child 0 and the first entry in what Parts returns;
            // the system's own two parts follow in order.
            for (const char* p : {"Body_2", m[8] == 'A' ? "PartA1" : "PartB1", m[8] == 'A' ? "PartA2" : "PartB2"})
                GameObject::Create(p, &model);
            models.push_back(&model);
        }
        // Two labels share a name, to show that a match turns on each label of that name and does
        // not stop at the first.
        for (const char* l : {"Sistema_A", "Sistema_B", "Sistema_B"}) {
            GameObject& label = GameObject::Create(l);
            label.SetActive(false);
            labels.push_back(&label);
        }
        // The presenter takes its creation-time pose when it wakes, once its fields are set.
        GameObject& app = GameObject::Create("App");
        app.SetActive(false);
        presenter = &app.AddComponent<SystemsHumanBody>();
        for (auto* m : models) presenter->_sistemas.emplace_back(m);
        for (auto* l : labels) presenter->_textos.emplace_back(l->AddComponent<SpriteRenderer>());
        presenter->_body = Ref<GameObject>(body);
        presenter->_camera = Ref<Camera>(camera);
        app.SetActive(true);
        // One part of each system, both system names, and a name that matches no part or label.
        for (const char* b : {"PartA1", "PartB2", "Sistema_A", "Sistema_B", "Nothing"}) {
            GameObject& g = GameObject::Create(b);
            buttons[b] = &g.AddComponent<Button>();
        }
    }

    // Lists the children's own flags in creation order. These do not depend on the parents, so the
    // parts can be checked while the body is hidden.
    std::vector<bool> Parts(int model) const {
        std::vector<bool> out;
        Transform& t = models[static_cast<size_t>(model)]->transform();
        for (int i = 0; i < t.childCount(); ++i) out.push_back(t.GetChild(i).gameObject().activeSelf());
        return out;
    }
    std::vector<bool> Labels() const {
        std::vector<bool> out;
        for (auto* l : labels) out.push_back(l->activeSelf());
        return out;
    }

    PinchZoom* zoom = nullptr;
    GameObject* body = nullptr;
    std::vector<GameObject*> models, labels;
    SystemsHumanBody* presenter = nullptr;
    std::map<std::string, Button*> buttons;
};

TEST_F(Presenter, AFoundTargetCarriesTheBodyAndShowsItsLabel) {
    // Target B stands at (-1, 0, 2) turned by 45 degrees, so a body that took on its parent's pose
    // would visibly jump. The position noted next must survive the change of parent.
    GameObject* target = GameObject::Find("TargetB");
    const glm::vec3 where = body->transform().position();
    presenter->GetTargetActive(target);
    // The body hangs under the target's system object, its first child, and not under the target
    // itself.
    EXPECT_EQ(body->parent(), &target->transform().GetChild(0).gameObject());
    EXPECT_TRUE(body->activeSelf());
    EXPECT_TRUE(glm::all(glm::epsilonEqual(body->transform().position(), where, 1e-4f)));
    EXPECT_EQ(Labels(), (std::vector<bool>{false, true, true}));  // both labels of that name
    target->transform().SetPosition({5, 5, 5});
    EXPECT_FALSE(glm::all(glm::epsilonEqual(body->transform().position(), where, 1e-3f)));  // moves with it
}

// The button's name is looked up among the parts of both systems, so PartA1 also leaves system B
// with nothing but Body_2. A name that matches no part leaves just Body_2 in each.
TEST_F(Presenter, APartButtonHidesEveryOtherPartButBody2) {
    presenter->ChangeModelo3D(buttons["PartA1"]);
    EXPECT_EQ(Parts(0), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Parts(1), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Labels(), (std::vector<bool>{false, false, false}));  // no label of a part's name
    presenter->ChangeModelo3D(buttons["Nothing"]);
    EXPECT_EQ(Parts(0), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Parts(1), (std::vector<bool>{true, false, false}));
}

// Pressing a part button and turning one model first gives the loss something to undo, in the
// parts as well as in the angles.
TEST_F(Presenter, ALossDetachesHidesAndRestoresEveryModel) {
    GameObject* target = GameObject::Find("TargetA");
    presenter->GetTargetActive(target);
    presenter->ChangeModelo3D(buttons["PartB2"]);
    models[1]->transform().SetLocalEulerAngles({0, 10, 0});
    // The body hangs under target A, yet losing B releases it: the argument does not decide what
    // is detached.
    presenter->GetTargetLose(GameObject::Find("TargetB"));  // whichever target was lost
    EXPECT_EQ(body->parent(), nullptr);
    EXPECT_FALSE(body->activeSelf());
    presenter->GetTargetActive(target);
    // The part button had left system A with only Body_2, and model 1 had been turned by hand.
    // Both models must be back to full parts and rest angles.
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(Parts(m), (std::vector<bool>{true, true, true}));
        EXPECT_TRUE(retablo::Matches(retablo::Value::Numbers({models[static_cast<size_t>(m)]->transform().localEulerAngles().x,
                                                              models[static_cast<size_t>(m)]->transform().localEulerAngles().y,
                                                              models[static_cast<size_t>(m)]->transform().localEulerAngles().z},
                                                             retablo::Value::Shape::Angles),
                                     "90 180 0"));
    }
}

TEST_F(Presenter, TheInitialStateRestoresCreationTimePoseAndShowsActiveModelsOnly) {
    // This is a world rotation, so it includes the body's 30 degree turn as well as the model's
    // own angles.
    const glm::quat created = models[0]->transform().rotation();
    presenter->GetTargetActive(GameObject::Find("TargetA"));
    GameObject::Find("TargetA")->transform().RotateAround({0, 1, 0}, 60);  // the target turns the body
    presenter->ChangeModelo3D(buttons["PartA1"]);
    // A null target is accepted here, as the loss does not need to know which one it was.
    presenter->GetTargetLose(nullptr);          // body hidden: models inactive in the hierarchy
    // The loss has just shown the parts again, so the button is pressed once more to leave
    // something hidden for TransformInicial to find.
    presenter->ChangeModelo3D(buttons["PartA1"]);
    zoom->zoom = 9;
    zoom->gameObject().transform().SetPosition({7, 7, 7});
    presenter->TransformInicial();
    EXPECT_FLOAT_EQ(zoom->zoom, 5);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(zoom->gameObject().transform().position(), glm::vec3(0, 1, -3), 1e-5f)));
    // The absolute value is needed because a quaternion and its negative stand for the same
    // rotation.
    EXPECT_NEAR(std::abs(glm::dot(models[0]->transform().rotation(), created)), 1.f, 1e-5f);
    // Creation-time world angles are not the rest angles a loss applies.
    EXPECT_GT(glm::length(models[0]->transform().localEulerAngles() - glm::vec3(90, 180, 0)), 1.f);
    // The camera, zoom and rotation came back although the models are inactive; only the parts and
    // labels wait for an active model.
    EXPECT_EQ(Parts(0), (std::vector<bool>{true, true, false}));  // inactive: parts not re-shown

    // With the body on, the models are active in the hierarchy, so the same call now shows their
    // parts. The models are handled in list order, which leaves the labels of Sistema_B on.
    body->SetActive(true);
    presenter->TransformInicial();
    EXPECT_EQ(Parts(0), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Labels(), (std::vector<bool>{false, true, true}));  // the last model's name wins
}

// Only the named system is restored: A gets both parts back, while B keeps just the one chosen
// before. The body has been hidden since SetUp, so unlike TransformInicial this does not need the
// model to be active.
TEST_F(Presenter, ASystemButtonShowsThatSystemsPartsAndLabel) {
    presenter->ChangeModelo3D(buttons["PartB2"]);
    presenter->InicialState(buttons["Sistema_A"]);
    EXPECT_EQ(Parts(0), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Parts(1), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Labels(), (std::vector<bool>{true, false, false}));
}

class Opening : public EngineTest {};

TEST_F(Opening, TheArCameraGoesOffHalfASecondAfterTheFirstFrame) {
    GameObject& cam = GameObject::Create("ARCamera");
    GameObject& main = GameObject::Create("Main");
    GameObject& videoUi = GameObject::Create("VideoUI");
    videoUi.SetActive(false);
    GameObject& screen = GameObject::Create("Screen");
    screen.SetActive(false);
    VideoPlayer& video = screen.AddComponent<VideoPlayer>();
    GameObject& app = GameObject::Create("App");
    // The object stays inactive until the fields are set, because Config_App starts the video as
    // soon as it wakes.
    app.SetActive(false);
    Config_App& config = app.AddComponent<Config_App>();
    config._video = Ref<VideoPlayer>(video);
    config._intKX = Ref<GameObject>(main);
    config._intVideo = Ref<GameObject>(videoUi);
    config.pantalla = Ref<GameObject>(screen);
    config.camera_AR = Ref<GameObject>(cam);
    app.SetActive(true);
    // Checked before a frame has run: waking shows the screen and starts the video, while the main
    // interface is hidden only in the first frame.
    EXPECT_TRUE(video.isPlaying());
    EXPECT_TRUE(screen.activeSelf());
    EXPECT_TRUE(main.activeSelf());

    Frames(1, 0.1);  // first frame at 0.1 s
    EXPECT_FALSE(main.activeSelf());
    EXPECT_TRUE(videoUi.activeSelf());
    // The wait counts from the first frame at 0.1 s, so the camera goes off at 0.6 s. It must
    // still be on at 0.5 s, half a second after the start of the scene.
    Frames(4, 0.1);  // 0.5 s: 0.4 s after the first frame
    EXPECT_TRUE(cam.activeSelf());
    Frames(1, 0.1);
    EXPECT_FALSE(cam.activeSelf());

    config.OpenURL();
    config.OpenURL();
    // Each call must leave its own event; a repeated address is not merged with the one before.
    auto urls = Events(retablo::TimelineKind::Url);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].text, PublisherUrl());
    EXPECT_EQ(urls[1].text, PublisherUrl());
}

}  // namespace
}  // namespace BodyGuide
