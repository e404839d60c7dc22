#pragma once
#include "guide/AudioSystem.h"
#include "guide/Interfaz_Behaviour.h"
#include "platform/ui/Controls.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"
#include "platform/media/Video.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>

namespace BodyGuide {

using retablo::Behaviour;
using retablo::Button;
using retablo::Color;
using retablo::GameObject;
using retablo::Ref;
using retablo::Scrollbar;
using retablo::Slider;
using retablo::VideoPlayer;

// The guide video's last frame that counts: showing it closes the video.
inline constexpr int64_t kVideoEndFrame = 1881;
// How the guide marks a button that can be pressed and one that cannot.
inline const Color kButtonEnabled = Color::FromBytes(255, 255, 255, 255);
inline const Color kButtonDimmed = Color::FromBytes(255, 255, 255, 90);

// Sets the button's interactable flag and the colour of the image on its object to match.
void SetButtonEnabled(Button* button, bool enabled);

// The video panel: full screen, small and draggable over the AR view, closed at the video's
// end frame, or switched off; with the video's volume and restart.
class VideoPlayer_Behaviour : public Behaviour {
public:
    Ref<GameObject> _cameraAR;
    Ref<AudioSystem> _audioSystem;
    Ref<Button> _tutorial;
    Ref<Button> _informacion;
    Ref<Button> _ButtonMas;
    Ref<Interfaz_Behaviour> _interfazBehaviour;
    Ref<VideoPlayer> _video;
    Ref<Scrollbar> _slider;
    Ref<Slider> _volumen;
    bool enableVideo = true;
    bool stateDrag = false;  // the small screen is being dragged
    Ref<GameObject> _interfazKX;
    Ref<GameObject> _interfazVideo;
    Ref<GameObject> _pantalla;
    std::array<glm::vec3, 2> _inicial{};  // the screen's local position and scale at creation
    glm::quat _rotInicial{1, 0, 0, 0};

    void CloseVideo();
    void RestartVideo();
    void MaximizarVideo();
    void MinimizarVideo();
    void EnableVideo();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void SetScreenDrag(bool on);
};

}  // namespace BodyGuide
