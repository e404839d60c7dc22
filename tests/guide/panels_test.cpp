// The guide's interface panels on a small fixture: two systems, page sets matched by key,
// the menus with their animators and arrows, the cameras and the camera image.
#include "guide/Interfaz_Behaviour.h"
#include "platform/ar/AR.h"
#include "tests/Fixture.h"

#include <glm/gtc/epsilon.hpp>

namespace BodyGuide {
namespace {

using retablo::testing::EngineTest;

Sprite* MenuSprite(const std::string& name) { return &Resources::Add<Sprite>(std::string(kMenuSpritePath) + name.substr(3), name); }

class Panels : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (int i = 1; i <= 20; ++i) MenuSprite("UI-" + std::to_string(i));
        session = &GameObject::Create("Session");
        cameraAR = &GameObject::Create("CameraAR");
        camera3d = &GameObject::Create("Camera3D");
        camera3d->transform().SetPosition({0, 1, -3});
        zoom = &camera3d->AddComponent<PinchZoom>();
        zoom->zoom = 5;
        camera3d->SetActive(false);
        for (const char* m : {"Sistema_A", "Sistema_B"}) {
            GameObject& model = GameObject::Create(m);
            model.transform().SetLocalEulerAngles({0, 30, 0});
            models.push_back(&model);
        }
        menuInferior = &GameObject::Create("MenuInferior").AddComponent<Animator>();
        menuPaginado = &GameObject::Create("MenuPaginado").AddComponent<Animator>();
        arrowInferior = &GameObject::Create("ArrowInferior");
        arrowPaginado = &GameObject::Create("ArrowPaginado");
        for (GameObject* a : {arrowInferior, arrowPaginado}) a->transform().SetLocalEulerAngles({10, 20, 90});
        plane = &GameObject::Create("Plane").AddComponent<CameraImageRenderer>();
        scroll = &GameObject::Create("Scroll").AddComponent<ScrollRect>();
        arrows = &GameObject::Create("Arrows");
        for (const char* p : {"Paginado_A", "Paginado_B", "Extra_A", "Paginado"}) {
            GameObject& pages = GameObject::Create(p);
            pages.AddComponent<RectTransform>();
            pages.SetActive(false);
            pageSets[p] = &pages;
        }
        for (auto [t, system] : {std::pair{"TargetA", "Sistema_A"}, {"TargetB", "Sistema_B_Extra"}, {"TargetNoKey", "Sistema"}})
            GameObject::Create(system, &GameObject::Create(t));
        GameObject::Create("TargetEmpty");

        GameObject& app = GameObject::Create("App");
        app.SetActive(false);
        panels = &app.AddComponent<Interfaz_Behaviour>();
        panels->_SessionAR = Ref<GameObject>(session);
        panels->_CameraAR = Ref<GameObject>(cameraAR);
        panels->_Camera3D = Ref<GameObject>(camera3d);
        for (auto* m : models) panels->_sistemas.emplace_back(m);
        panels->_menuInferior = Ref<GameObject>(menuInferior->gameObject());
        panels->_arrowMenuInferior = Ref<GameObject>(arrowInferior);
        panels->_menuPaginado = Ref<GameObject>(menuPaginado->gameObject());
        panels->_arrowMenuPaginado = Ref<GameObject>(arrowPaginado);
        panels->_planeAR = Ref<GameObject>(plane->gameObject());
        panels->_scrollRect = Ref<ScrollRect>(scroll);
        panels->_arrowsRotacion = Ref<GameObject>(arrows);
        for (const char* p : {"Paginado_A", "Paginado_B", "Extra_A", "Paginado"}) panels->contentPaginado.emplace_back(pageSets[p]);
        app.SetActive(true);
    }

    static void ExpectArrow(GameObject* arrow, float z) {
        glm::vec3 e = arrow->transform().localEulerAngles();
        EXPECT_NEAR(e.x, 10, 1e-3);
        EXPECT_NEAR(e.y, 20, 1e-3);
        EXPECT_NEAR(std::fmod(e.z - z + 720, 360.f), 0, 1e-3);
    }
    std::string Content() const { return scroll->content ? scroll->content->gameObject().name() : "none"; }
    bool Shown(const char* pages) { return pageSets[pages]->activeSelf(); }
    Button& MakeButton(const std::string& name, Sprite* sprite) {
        GameObject& g = GameObject::Create(name);
        g.AddComponent<Image>().sprite = Ref<Sprite>(sprite);
        return g.AddComponent<Button>();
    }
    std::string SpriteOf(Button& b) { return b.image()->sprite ? b.image()->sprite->name() : "none"; }

    GameObject *session, *cameraAR, *camera3d, *arrowInferior, *arrowPaginado, *arrows;
    PinchZoom* zoom;
    std::vector<GameObject*> models;
    Animator *menuInferior, *menuPaginado;
    CameraImageRenderer* plane;
    ScrollRect* scroll;
    std::map<std::string, GameObject*> pageSets;
    Interfaz_Behaviour* panels;
};

TEST_F(Panels, TheBottomMenuStartsOpenThePanelClosedAndThePlusMenuShut) {
    panels->MenuInferior();
    EXPECT_EQ(menuInferior->state(), "Cerrar_MenuInferior");
    ExpectArrow(arrowInferior, -90);
    panels->MenuInferior();
    EXPECT_EQ(menuInferior->state(), "Abrir_MenuInferior");
    ExpectArrow(arrowInferior, 90);
    EXPECT_TRUE(panels->stateBM);

    panels->MenuPaginado();
    EXPECT_EQ(menuPaginado->state(), "Abrir_Paginado");
    ExpectArrow(arrowPaginado, -90);
    EXPECT_FALSE(panels->stateBP);
    panels->MenuPaginado();
    EXPECT_EQ(menuPaginado->state(), "Cerrar_Paginado");
    ExpectArrow(arrowPaginado, 90);

    panels->Plus();
    EXPECT_EQ(menuInferior->state(), "ButtonPlus");
    EXPECT_TRUE(panels->statePlus);
    panels->Plus();
    EXPECT_EQ(menuInferior->state(), "CloseButtonPlus");
    EXPECT_FALSE(panels->statePlus);
}

TEST_F(Panels, AFoundSystemsPagesBecomeTheContentAndEarlierPagesStay) {
    panels->GetTargetActive(GameObject::Find("TargetA"));
    EXPECT_TRUE(Shown("Paginado_A") && Shown("Extra_A"));
    EXPECT_EQ(Content(), "Extra_A");  // the last page set of the key in the list
    EXPECT_EQ(menuPaginado->plays(), 0);  // the panel itself is not opened

    panels->GetTargetActive(GameObject::Find("TargetB"));  // "Sistema_B_Extra" has the key B
    EXPECT_TRUE(Shown("Paginado_B") && Shown("Paginado_A"));
    EXPECT_EQ(Content(), "Paginado_B");

    for (const char* t : {"TargetNoKey", "TargetEmpty"}) {
        panels->GetTargetActive(GameObject::Find(t));
        EXPECT_FALSE(Shown("Paginado"));
        EXPECT_EQ(Content(), "Paginado_B");
    }
}

TEST_F(Panels, ALossClosesThePanelOncePerMatchingPageSetAndHidesTheArrows) {
    panels->GetTargetActive(GameObject::Find("TargetA"));
    panels->GetTargetActive(GameObject::Find("TargetB"));
    panels->MenuPaginado();  // open
    arrowPaginado->transform().SetLocalEulerAngles({10, 20, 0});
    const int before = menuPaginado->plays();

    panels->GetTargetLose(GameObject::Find("TargetA"));
    EXPECT_EQ(menuPaginado->plays(), before + 2);  // Paginado_A and Extra_A
    EXPECT_EQ(menuPaginado->state(), "Cerrar_Paginado");
    ExpectArrow(arrowPaginado, 90);
    EXPECT_TRUE(panels->stateBP);
    EXPECT_FALSE(Shown("Paginado_A") || Shown("Extra_A"));
    EXPECT_TRUE(Shown("Paginado_B"));
    EXPECT_FALSE(arrows->activeSelf());

    // Closed already: it closes again. No key: only the arrows go.
    panels->GetTargetLose(GameObject::Find("TargetB"));
    EXPECT_EQ(menuPaginado->plays(), before + 3);
    arrows->SetActive(true);
    for (const char* t : {"TargetNoKey", "TargetEmpty"}) {
        panels->GetTargetLose(GameObject::Find(t));
        EXPECT_EQ(menuPaginado->plays(), before + 3);
        EXPECT_FALSE(arrows->activeSelf());
        arrows->SetActive(true);
    }
}

TEST_F(Panels, FreezingTheCameraTwiceRestoresTheViewButNotTheModelsOrThe3DCamera) {
    arrows->SetActive(false);
    camera3d->transform().SetPosition({4, 4, 4});
    zoom->zoom = 2;
    panels->FrezzeCamera();
    EXPECT_FALSE(cameraAR->activeSelf());
    EXPECT_TRUE(camera3d->activeSelf());
    EXPECT_TRUE(arrows->activeSelf());
    EXPECT_FALSE(session->activeSelf());
    EXPECT_FLOAT_EQ(zoom->zoom, 5);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(camera3d->transform().position(), glm::vec3(0, 1, -3), 1e-5f)));

    panels->FrezzeCamera();
    EXPECT_TRUE(cameraAR->activeSelf());
    EXPECT_FALSE(camera3d->activeSelf());
    EXPECT_FALSE(arrows->activeSelf());
    EXPECT_TRUE(session->activeSelf());
    for (auto* m : models)
        EXPECT_TRUE(retablo::Matches(
            retablo::Value::Numbers({m->transform().localEulerAngles().x, m->transform().localEulerAngles().y,
                                     m->transform().localEulerAngles().z},
                                    retablo::Value::Shape::Angles),
            "90 180 0"));

    // Neither camera on: both stay off; the rest still switches.
    cameraAR->SetActive(false);
    panels->FrezzeCamera();
    EXPECT_FALSE(cameraAR->activeSelf() || camera3d->activeSelf());
    EXPECT_FALSE(session->activeSelf());
}

TEST_F(Panels, TheCameraImageSwitchTurnsARendererOnUnlessItIsOnAndShown) {
    panels->StateRealityPlaneAR();
    EXPECT_FALSE(plane->enabled());
    panels->StateRealityPlaneAR();
    EXPECT_TRUE(plane->enabled());
    plane->gameObject().SetActive(false);  // enabled but not shown: the switch turns it on
    panels->StateRealityPlaneAR();
    EXPECT_TRUE(plane->enabled());
    plane->SetEnabled(false);
    panels->StateRealityPlaneAR();
    EXPECT_TRUE(plane->enabled());
}

TEST_F(Panels, IconButtonsStepTheirSpriteNumberAndAllButMundo3DShareOneFlag) {
    Button& mundo = MakeButton("Mundo3D", MenuSprite("UI-3"));
    Button& ojo = MakeButton("Ojo", MenuSprite("UI-5"));
    Button& otro = MakeButton("Otro", MenuSprite("UI-10"));
    panels->ButtonsMenu(&mundo);
    EXPECT_EQ(SpriteOf(mundo), "UI-4");
    panels->ButtonsMenu(&ojo);
    EXPECT_EQ(SpriteOf(ojo), "UI-6");
    panels->ButtonsMenu(&otro);  // the flag Ojo turned: one down
    EXPECT_EQ(SpriteOf(otro), "UI-9");
    panels->ButtonsMenu(&ojo);
    EXPECT_EQ(SpriteOf(ojo), "UI-7");
    panels->ButtonsMenu(&mundo);  // its own flag, untouched by the others
    EXPECT_EQ(SpriteOf(mundo), "UI-3");
    EXPECT_TRUE(panels->stateSprite_3D);
    EXPECT_FALSE(panels->stateSprite_Eye);
}

TEST_F(Panels, ASpriteWithoutANumberChangesNothingAndAMissingSpriteLeavesNone) {
    for (const char* name : {"UI", "UI-", "UI-x", "UI-3a", "UI--3", "UI-99999999999"}) {
        SCOPED_TRACE(name);
        Button& b = MakeButton("Otro", &Resources::Make<Sprite>(name));
        panels->ButtonsMenu(&b);
        EXPECT_EQ(SpriteOf(b), name);
        EXPECT_TRUE(panels->stateSprite_Eye);
    }
    Button& blank = MakeButton("Blank", nullptr);
    panels->ButtonsMenu(&blank);
    EXPECT_EQ(SpriteOf(blank), "none");
    EXPECT_TRUE(panels->stateSprite_Eye);

    Button& last = MakeButton("Last", MenuSprite("UI-20"));
    panels->ButtonsMenu(&last);  // no UI-21: no sprite, but the flag turns
    EXPECT_EQ(SpriteOf(last), "none");
    EXPECT_FALSE(panels->stateSprite_Eye);

    Button& pieces = MakeButton("Pieces", &Resources::Make<Sprite>("UI-7-b"));  // the second piece counts
    panels->ButtonsMenu(&pieces);
    EXPECT_EQ(SpriteOf(pieces), "UI-6");
    EXPECT_TRUE(panels->stateSprite_Eye);
}

}  // namespace
}  // namespace BodyGuide
