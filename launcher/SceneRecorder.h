#pragma once
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"

#include <string>

namespace AllSamplesLauncher {

using retablo::Behaviour;
using retablo::Button;

class MainScene;

// Remembers, by object name, the chooser button picked last and keeps it marked. Buttons
// are matched by name because every launcher visit builds them anew.
class SceneRecorder : public Behaviour {
public:
    std::string buttonName;

    void Record(Button* button, MainScene* main);
    // Marks the remembered button of this visit's menu again and clicks it.
    void Recover(MainScene* main);
};

}  // namespace AllSamplesLauncher
