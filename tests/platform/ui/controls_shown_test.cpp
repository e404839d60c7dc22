// Every button and toggle of every built scene shows on the screen and says what it does:
// a rectangle of its own (a control without one is never drawn), and a caption, a picture
// or a text of its own. Hidden controls (popups, templates) are looked at too.
#include "app/BuildList.h"
#include "platform/engine/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/UI.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo::testing {
namespace {

std::vector<std::string> BuiltScenes() {
    std::vector<std::string> built;
    for (auto name : AppScenes())
        if (SceneManager::InBuildList(name)) built.emplace_back(name);
    return built;
}

// A text or a picture on the object or under it.
bool SaysSomething(const GameObject& g) {
    if (const auto* text = g.GetComponent<Text>(); text && !text->text.empty()) return true;
    if (const auto* image = g.GetComponent<Image>(); image && image->sprite) return true;
    if (g.GetComponent<RawImage>()) return true;  // the picture it shows (the map's preview)
    for (auto& child : g.children())
        if (SaysSomething(*child)) return true;
    return false;
}

void Look(const GameObject& g, const std::string& path, std::vector<std::string>& unseen) {
    const std::string here = path.empty() ? g.name() : path + "/" + g.name();
    const auto* button = g.GetComponent<Button>();
    const auto* toggle = g.GetComponent<Toggle>();
    if (button || toggle) {
        const auto rect = ScreenRectOf(g);
        const std::string& caption = button ? button->caption : toggle->caption;
        if (!rect || rect->width <= 0 || rect->height <= 0) unseen.push_back(here + ": no rectangle");
        else if (caption.empty() && !SaysSomething(g)) unseen.push_back(here + ": nothing says what it does");
    }
    for (auto& child : g.children()) Look(*child, here, unseen);
}

class ControlsShown : public EngineTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ControlsShown, EveryControlHasARectangleAndSaysWhatItDoes) {
    Screen::SetSize(360, 640);
    ASSERT_TRUE(Engine::Instance().LoadSceneNow(GetParam()));
    Frames(2);
    std::vector<std::string> unseen;
    for (GameObject* root : Engine::Instance().Roots()) Look(*root, "", unseen);
    EXPECT_THAT(unseen, ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(AppScenes, ControlsShown, ::testing::ValuesIn(BuiltScenes()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace retablo::testing
