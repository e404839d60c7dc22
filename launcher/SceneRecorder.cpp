#include "launcher/SceneRecorder.h"

#include "launcher/MainScene.h"
#include "platform/engine/Registry.h"

namespace AllSamplesLauncher {

using namespace retablo;

namespace {

constexpr float kMark = 0.5f, kUnmark = 2.f;

// With several buttons of one name the last one in the list wins.
Button* LastNamed(const MainScene* main, const std::string& name) {
    if (!main || name.empty()) return nullptr;
    Button* found = nullptr;
    for (auto& b : main->Buttons)
        if (b && b->gameObject().name() == name) found = b.get();
    return found;
}

// Unclamped, so unmarking gives back exactly the scene's colour.
void Tint(Button& button, float factor) {
    if (Image* g = button.targetGraphic.get()) g->color = g->color * factor;
}

}  // namespace

void SceneRecorder::Record(Button* button, MainScene* main) {
    if (!button) return;
    Button* previous = LastNamed(main, buttonName);
    if (previous == button) return;
    if (previous) Tint(*previous, kUnmark);
    buttonName = button->gameObject().name();
    Tint(*button, kMark);
}

void SceneRecorder::Recover(MainScene* main) {
    Button* button = LastNamed(main, buttonName);
    if (!button) return;
    Tint(*button, kMark);
    // The click event itself, not a user's press: the menu may not be awake yet.
    button->onClick.Invoke();
}

RETABLO_CLASS(SceneRecorder, Behaviour) {
    c.Field("buttonName", &SceneRecorder::buttonName);
    c.Operation("Record", &SceneRecorder::Record);
    c.Operation("Recover", &SceneRecorder::Recover);
}

}  // namespace AllSamplesLauncher
