// The guide's interface panels on a small fixture: two systems, page sets matched by key,
// the menus with their animators and arrows, the cameras and the camera image.
#include "guide/BodyGuideBuild.h"
#include "guide/GuideNames.h"
#include "tests/Fixture.h"

#include <glm/gtc/epsilon.hpp>

namespace BodyGuide {

using namespace retablo;

namespace {

using retablo::testing::EngineTest;

// The number is appended to the path, so 10 gives the sprite named UI-10.
Sprite* MenuSprite(int number) { return Resources::Load<Sprite>(std::string(kMenuSpritePath) + std::to_string(number)); }

// Two systems, each with its page set; a second page set of the first and one of no key.
constexpr std::array<SystemContent, 2> kTwoSystems{{
    {"TargetA", "Sistema_A", "a", "A_Titulo", "A", "Paginado_A", {"Body_2", "Pieza_A", "Resto_A"}},
    {"TargetB", "Sistema_B", "b", "B_Titulo", "B", "Paginado_B", {"Body_2", "Pieza_B", "Resto_B"}},
}};
// The order matters: Extra_A comes after Paginado_A, so it is the one that ends up as the scroll
// content for key A. "Paginado" has no underscore and therefore no key.
constexpr std::array<std::string_view, 4> kPageSets{"Paginado_A", "Paginado_B", "Extra_A", "Paginado"};

// The guide's cameras, models and interface panels, with targets whose system object has the
// key A, the key B with more after it, no key, and no system object at all.
void BuildPanels() {
    AddMenuSprites();
    Cameras cameras = BuildCameras();
    Models models = BuildModels(kTwoSystems);
    GameObject& app = MakeObject("App");
    // The cameras and models are handed over here because the freeze button switches the first and
    // resets the second.
    BuildInterfacePanels(app, MakeObject("InterfazKX"), cameras, models.models, kPageSets);
    // The key is the second piece of the child's name between underscores: A from Sistema_A, B
    // from Sistema_B_Extra, none from Sistema.
    for (auto [t, system] : {std::pair{"TargetA", "Sistema_A"}, {"TargetB", "Sistema_B_Extra"}, {"TargetNoKey", "Sistema"}})
        MakeObject(system, &MakeObject(t));
    MakeObject("TargetEmpty");
}

const bool registeredPanels = SceneManager::RegisterExtra("FixturePanels", BuildPanels);

// Looks up the objects once per test and keeps plain pointers to them, which hold as long as the
// scene stays loaded. No test here runs a frame: each checks what a call has changed by the time
// it returns.
class Panels : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::Instance().LoadSceneNow("FixturePanels");
        session = FindByPath("ARSession");
        cameraAR = FindByPath("ARCamera");
        camera3d = FindByPath("Camera3D");
        zoom = camera3d->GetComponent<PinchZoom>();
        // Taken before a test moves anything, as the view that freezing the camera must bring
        // back.
        builtCamera = camera3d->transform().position();
        builtZoom = zoom->zoom;
        for (auto& s : kTwoSystems) models.push_back(FindByPath("Body/" + std::string(s.system)));
        menuInferior = FindByPath("MenuInferior")->GetComponent<Animator>();
        menuPaginado = FindByPath("MenuPaginado")->GetComponent<Animator>();
        arrowInferior = FindByPath("ButtonMenuInferior/ArrowMenuInferior");
        arrowPaginado = FindByPath("ButtonMenuPaginado/ArrowMenuPaginado");
        // Tilted off their built pose, so that a turn shows it keeps the first two angles.
        for (GameObject* a : {arrowInferior, arrowPaginado}) a->transform().SetLocalEulerAngles({10, 20, 90});
        plane = FindByPath("PlaneAR")->GetComponent<CameraImageRenderer>();
        scroll = FindByPath("ScrollPaginado")->GetComponent<ScrollRect>();
        arrows = FindByPath("FlechasRotacion");
        // Hidden page sets are found by path as well, which lets a test check that "Paginado"
        // stays hidden.
        for (auto p : kPageSets) pageSets[std::string(p)] = FindByPath("ScrollPaginado/" + std::string(p));
        panels = FindByPath("App")->GetComponent<Interfaz_Behaviour>();
    }

    // Angles are compared modulo a full turn, as -90 may be read back as 270: 270 + 90 + 720 =
    // 1080, which leaves 0. The 720 keeps the value positive, because fmod keeps the sign of its
    // first argument.
    static void ExpectArrow(GameObject* arrow, float z) {
        glm::vec3 e = arrow->transform().localEulerAngles();
        EXPECT_NEAR(e.x, 10, 1e-3);
        EXPECT_NEAR(e.y, 20, 1e-3);
        EXPECT_NEAR(std::fmod(e.z - z + 720, 360.f), 0, 1e-3);
    }
    std::string Content() const { return scroll->content ? scroll->content->gameObject().name() : "none"; }
    // The name must be one of kPageSets. For another, operator[] would add a null pointer, which
    // is then dereferenced.
    bool Shown(const char* pages) { return pageSets[pages]->activeSelf(); }
    // A null sprite is allowed and gives a button whose image shows none.
    static Button& SpriteButton(const std::string& name, Sprite* sprite) {
        GameObject& g = GameObject::Create(name);
        g.AddComponent<Image>().sprite = Ref<Sprite>(sprite);
        return g.AddComponent<Button>();
    }
    static Button& MenuButton(const char* name) { return *FindByPath(std::string("MenuPlus/") + name)->GetComponent<Button>(); }
    static std::string SpriteOf(Button& b) { return b.image()->sprite ? b.image()->sprite->name() : "none"; }

    GameObject *session, *cameraAR, *camera3d, *arrowInferior, *arrowPaginado, *arrows;
    PinchZoom* zoom;
    glm::vec3 builtCamera;
    float builtZoom;
    std::vector<GameObject*> models;
    Animator *menuInferior, *menuPaginado;
    CameraImageRenderer* plane;
    ScrollRect* scroll;
    std::map<std::string, GameObject*> pageSets;
    Interfaz_Behaviour* panels;
};

TEST_F(Panels, TheBottomMenuStartsOpenThePanelClosedAndThePlusMenuShut) {
    // The menu starts open, so the first call closes it and the second opens it again.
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
    // This flag runs the other way from stateBM: false means the panel is open. Its arrow is
    // reversed too, at -90 when open where the bottom menu's is at 90.
    EXPECT_FALSE(panels->stateBP);
    panels->MenuPaginado();
    EXPECT_EQ(menuPaginado->state(), "Cerrar_Paginado");
    ExpectArrow(arrowPaginado, 90);

    panels->Plus();
    // The plus menu has no animator of its own: its states play on the bottom menu's, replacing
    // the state left there above.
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

    // A target without a key must not match the page set without one, so "Paginado" stays hidden
    // and the content stays as it was.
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
    // The arrow is put at 0 to show that closing sets a fixed angle: a half turn from here would
    // end at 180, not at 90.
    arrowPaginado->transform().SetLocalEulerAngles({10, 20, 0});
    // The state's name cannot show that the same animation was started twice, so the starts are
    // counted.
    const int before = menuPaginado->plays();

    panels->GetTargetLose(GameObject::Find("TargetA"));
    EXPECT_EQ(menuPaginado->plays(), before + 2);  // Paginado_A and Extra_A
    EXPECT_EQ(menuPaginado->state(), "Cerrar_Paginado");
    ExpectArrow(arrowPaginado, 90);
    EXPECT_TRUE(panels->stateBP);
    EXPECT_FALSE(Shown("Paginado_A") || Shown("Extra_A"));
    // Only the lost target's key counts, so B's pages stay although the panel that holds them has
    // closed.
    EXPECT_TRUE(Shown("Paginado_B"));
    EXPECT_FALSE(arrows->activeSelf());

    // Closed already: it closes again. No key: only the arrows go.
    panels->GetTargetLose(GameObject::Find("TargetB"));
    EXPECT_EQ(menuPaginado->plays(), before + 3);
    // The loss of A has hidden the arrows, so they are switched on again before each further loss,
    // to give it something to hide.
    arrows->SetActive(true);
    for (const char* t : {"TargetNoKey", "TargetEmpty"}) {
        panels->GetTargetLose(GameObject::Find(t));
        EXPECT_EQ(menuPaginado->plays(), before + 3);
        EXPECT_FALSE(arrows->activeSelf());
        arrows->SetActive(true);
    }
}

TEST_F(Panels, FreezingTheCameraTwiceRestoresTheViewAndPutsTheModelsBackAtRest) {
    // Arrows, camera, zoom and models are all moved off their built state first, so that each
    // check below sees a real change.
    arrows->SetActive(false);
    camera3d->transform().SetPosition({4, 4, 4});
    zoom->zoom = 2;
    for (auto* m : models) m->transform().SetLocalEulerAngles({0, 30, 0});
    // The AR camera is on at the start, so this call changes over to the 3D camera and switches
    // the AR session off.
    panels->FrezzeCamera();
    EXPECT_FALSE(cameraAR->activeSelf());
    EXPECT_TRUE(camera3d->activeSelf());
    EXPECT_TRUE(arrows->activeSelf());
    EXPECT_FALSE(session->activeSelf());
    EXPECT_FLOAT_EQ(zoom->zoom, builtZoom);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(camera3d->transform().position(), builtCamera, 1e-5f)));

    panels->FrezzeCamera();
    EXPECT_TRUE(cameraAR->activeSelf());
    EXPECT_FALSE(camera3d->activeSelf());
    EXPECT_FALSE(arrows->activeSelf());
    EXPECT_TRUE(session->activeSelf());
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared: 1 means equal.
    for (auto* m : models)
        EXPECT_NEAR(std::abs(glm::dot(m->transform().localRotation(), EulerToQuat(kRestEuler))), 1, 1e-6) << m->name();

    // Neither camera on: both stay off; the rest still switches.
    cameraAR->SetActive(false);
    // The cameras change over according to which one is on, so with both off there is nothing to
    // swap. The session is switched regardless, from on to off.
    panels->FrezzeCamera();
    EXPECT_FALSE(cameraAR->activeSelf() || camera3d->activeSelf());
    EXPECT_FALSE(session->activeSelf());
}

TEST_F(Panels, TheCameraImageSwitchTurnsARendererOnUnlessItIsOnAndShown) {
    // The renderer starts enabled on an active object, the one case in which the switch turns it
    // off.
    panels->StateRealityPlaneAR();
    EXPECT_FALSE(plane->enabled());
    panels->StateRealityPlaneAR();
    EXPECT_TRUE(plane->enabled());
    plane->gameObject().SetActive(false);  // enabled but not shown: the switch turns it on
    panels->StateRealityPlaneAR();
    EXPECT_TRUE(plane->enabled());
    // Now it is both disabled and on a hidden object, and the switch still enables it.
    plane->SetEnabled(false);
    panels->StateRealityPlaneAR();
    EXPECT_TRUE(plane->enabled());
}

// While a button's flag is true its number goes up by one, while it is false down by one, and each
// step turns the flag. Both flags start true.
TEST_F(Panels, IconButtonsStepTheirSpriteNumberAndAllButMundo3DShareOneFlag) {
    Button& mundo = MenuButton("Mundo3D");
    Button& ojo = MenuButton("Ojo");
    Button& otro = SpriteButton("Otro", MenuSprite(10));
    panels->ButtonsMenu(&mundo);
    EXPECT_EQ(SpriteOf(mundo), "UI-4");
    panels->ButtonsMenu(&ojo);
    EXPECT_EQ(SpriteOf(ojo), "UI-6");
    panels->ButtonsMenu(&otro);  // the flag Ojo turned: one down
    EXPECT_EQ(SpriteOf(otro), "UI-9");
    // Ojo goes up twice running, 5 to 6 and now 6 to 7, because Otro's step in between turned the
    // shared flag back to true.
    panels->ButtonsMenu(&ojo);
    EXPECT_EQ(SpriteOf(ojo), "UI-7");
    panels->ButtonsMenu(&mundo);  // its own flag, untouched by the others
    EXPECT_EQ(SpriteOf(mundo), "UI-3");
    EXPECT_TRUE(panels->stateSprite_3D);
    EXPECT_FALSE(panels->stateSprite_Eye);
}

TEST_F(Panels, ASpriteWithoutANumberChangesNothingAndAMissingSpriteLeavesNone) {
    // The number is the whole second piece between dashes. Here that piece is absent, empty ("UI-"
    // and "UI--3"), not all digits, or too large for an int.
    for (const char* name : {"UI", "UI-", "UI-x", "UI-3a", "UI--3", "UI-99999999999"}) {
        SCOPED_TRACE(name);
        Button& b = SpriteButton("Otro", &Resources::Make<Sprite>(name));
        panels->ButtonsMenu(&b);
        EXPECT_EQ(SpriteOf(b), name);
        // The flag must not turn either, or the next button would step the wrong way.
        EXPECT_TRUE(panels->stateSprite_Eye);
    }
    // With no sprite there is no name to take a number from, so again nothing changes.
    Button& blank = SpriteButton("Blank", nullptr);
    panels->ButtonsMenu(&blank);
    EXPECT_EQ(SpriteOf(blank), "none");
    EXPECT_TRUE(panels->stateSprite_Eye);

    // The name does hold a number here, so the step is taken and the flag turns, even though the
    // load then finds nothing.
    Button& last = SpriteButton("Last", MenuSprite(kMenuSpriteCount));
    panels->ButtonsMenu(&last);  // no UI-21: no sprite, but the flag turns
    EXPECT_EQ(SpriteOf(last), "none");
    EXPECT_FALSE(panels->stateSprite_Eye);

    // Relies on the flag the last button left false, so 7 goes down to 6 and the flag returns to
    // true.
    Button& pieces = SpriteButton("Pieces", &Resources::Make<Sprite>("UI-7-b"));  // the second piece counts
    panels->ButtonsMenu(&pieces);
    EXPECT_EQ(SpriteOf(pieces), "UI-6");
    EXPECT_TRUE(panels->stateSprite_Eye);
}

}  // namespace
}  // namespace BodyGuide
