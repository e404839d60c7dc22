// The BodyGuide scene's controls of the interface panels and the narration, clicked as a
// user would once the main interface shows.
#include "guide/AudioSystem.h"
#include "guide/Interfaz_Behaviour.h"
#include "platform/ar/AR.h"
#include "tests/Fixture.h"

namespace BodyGuide {

using namespace retablo;

namespace {

class GuideControls : public retablo::testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::Instance().LoadSceneNow("BodyGuide");
        Frames(1);
        // This has to follow the first frame, in which Config_App turns its main interface off;
        // shown any earlier, it would be hidden again.
        FindByPath("InterfazKX")->SetActive(true);  // as the end of the intro video will
        panels = FindByPath("App")->GetComponent<Interfaz_Behaviour>();
    }
    // Objects of the same name without a Button are passed over. ASSERT_TRUE leaves only this
    // function, so after a button that cannot be pressed the test is marked failed but goes on.
    static void Click(const char* name) {
        Button* b = FindFirst(name, [](GameObject& g) { return g.GetComponent<Button>() != nullptr; })->GetComponent<Button>();
        ASSERT_TRUE(b->pressable()) << name;
        b->Press();
    }
    static std::string SpriteOf(const char* name) { return FindByPath(name)->GetComponent<Image>()->sprite->name(); }
    static AudioSource& Source() { return *FindByPath("App")->GetComponent<AudioSource>(); }
    Interfaz_Behaviour* panels = nullptr;
};

TEST_F(GuideControls, TheSceneBuildsWithEveryBindingInPlace) {
    Engine::Instance().LoadSceneNow("BodyGuide");
    // Each error event is added as a failure of its own, so one run lists them all.
    for (auto& e : Events(TimelineKind::Error)) ADD_FAILURE() << e.text;
}

TEST_F(GuideControls, MenuTogglesAndThePlusButton) {
    Click("ButtonMenuInferior");
    // False means closed for the bottom menu but open for the page panel, so the two checks show
    // opposite moves.
    EXPECT_FALSE(panels->stateBM);
    Click("ButtonMenuPaginado");
    EXPECT_FALSE(panels->stateBP);
    Click("Plus");
    EXPECT_TRUE(panels->statePlus);
    EXPECT_EQ(FindByPath("MenuInferior")->GetComponent<Animator>()->state(), "ButtonPlus");
}

TEST_F(GuideControls, IconButtonsSwitchTheirViewAndSwapTheirIcon) {
    EXPECT_EQ(SpriteOf("Mundo3D"), "UI-3");
    EXPECT_EQ(SpriteOf("Ojo"), "UI-5");
    Click("Mundo3D");
    // One press both switches the cameras and steps the icon, and a second press undoes both.
    EXPECT_TRUE(FindByPath("Camera3D")->activeSelf());
    EXPECT_FALSE(FindByPath("ARCamera")->activeSelf());
    EXPECT_EQ(SpriteOf("Mundo3D"), "UI-4");
    Click("Mundo3D");
    EXPECT_TRUE(FindByPath("ARCamera")->activeSelf());
    EXPECT_EQ(SpriteOf("Mundo3D"), "UI-3");

    Click("Ojo");
    EXPECT_FALSE(FindByPath("PlaneAR")->GetComponent<CameraImageRenderer>()->enabled());
    EXPECT_EQ(SpriteOf("Ojo"), "UI-6");
}

TEST_F(GuideControls, ClipButtonsPlayTheirClips) {
    for (const char* clip : {"Bienvenida", "Instrucciones"}) {
        // The second button is pressed while the first clip may still be playing, and must replace
        // it at once.
        Click(clip);
        EXPECT_TRUE(Source().isPlaying());
        EXPECT_EQ(Source().clip->name(), clip);
    }
    // The source still holds the clip of the last button pressed, Instrucciones.
    EXPECT_DOUBLE_EQ(Source().clip->length(), 6);
}

}  // namespace
}  // namespace BodyGuide
