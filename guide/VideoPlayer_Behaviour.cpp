/*
 * Switches the guide's video panel between full size, small and closed by turning the AR camera
 * and two interface objects on and off and scaling the screen object. Awake records the screen's
 * pose, which MaximizarVideo puts back after MinimizarVideo has shrunk it. Update runs alongside:
 * it carries the volume slider to the sound and closes the panel at the end frame. References are
 * checked before use, so an unset one skips its own step and the rest still runs.
 */
#include "guide/VideoPlayer_Behaviour.h"

#include "guide/GuideNames.h"
#include "guide/Touch_Behaviour.h"
#include "platform/media/Audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"

namespace BodyGuide {

using namespace retablo;

namespace {
constexpr const char* kEndLog = "Termino";
// The small screen's share of the size it had.
constexpr float kSmallScale = 0.4f;

void SetActive(const Ref<GameObject>& g, bool on) {
    if (g) g->SetActive(on);
}
}  // namespace

void SetButtonEnabled(Button* button, bool enabled) {
    if (!button) return;
    button->interactable = enabled;
    if (Image* image = button->image()) image->color = enabled ? kButtonEnabled : kButtonDimmed;
}

void VideoPlayer_Behaviour::Awake() {
    if (_video) _video->Stop();
    if (_pantalla) {
        const Transform& t = _pantalla->transform();
        _inicial[0] = t.localPosition();
        _inicial[1] = t.localScale();
        _rotInicial = t.localRotation();
    }
}

// The screen cannot be dragged until the video is made small.
void VideoPlayer_Behaviour::Start() { SetScreenDrag(false); }

void VideoPlayer_Behaviour::Update() {
    // The slider is read on every update, so the values that MaximizarVideo and MinimizarVideo set
    // on it reach the sound here. The AudioSource is looked up on the video's own object, not on
    // this one.
    if (_video && _volumen)
        if (auto* sound = _video->GetComponent<AudioSource>()) sound->volume = _volumen->value();
    if (_video && _video->frame() == kVideoEndFrame) {
        Debug::Log(kEndLog);
        if (_slider) _slider->SetValue(0);
        CloseVideo();
    }
}

void VideoPlayer_Behaviour::SetScreenDrag(bool on) {
    if (Touch_Behaviour* drag = _pantalla ? _pantalla->GetComponent<Touch_Behaviour>() : nullptr) drag->SetEnabled(on);
}

void VideoPlayer_Behaviour::CloseVideo() {
    SetButtonEnabled(_ButtonMas.get(), true);
    if (_video) {
        _video->Stop();
        _video->Prepare();
        _video->SetFrame(0);
    }
    if (_slider) _slider->SetValue(0);
    // Switching off the parent hides the screen without touching its own active flag, position or
    // scale.
    if (_pantalla && _pantalla->parent()) _pantalla->parent()->SetActive(false);
    SetActive(_interfazVideo, false);
    SetActive(_interfazKX, true);
    SetActive(_cameraAR, true);
}

void VideoPlayer_Behaviour::RestartVideo() {
    if (_video) _video->SetFrame(0);
    if (_slider) _slider->SetValue(0);
}

void VideoPlayer_Behaviour::MaximizarVideo() {
    // A drag in progress blocks the change, so the screen does not jump to full size under the
    // finger.
    if (stateDrag) return;
    if (_volumen) _volumen->SetValue(1);
    SetActive(_cameraAR, false);
    if (_audioSystem) _audioSystem->StopMainAudio();
    SetScreenDrag(false);
    if (_pantalla) {
        Transform& t = _pantalla->transform();
        // Dragging may have moved the small screen and MinimizarVideo may have scaled it, so the
        // recorded pose is written back whole, in local space.
        t.SetLocalPosition(_inicial[0]);
        t.SetLocalScale(_inicial[1]);
        t.SetLocalRotation(_rotInicial);
    }
    SetActive(_interfazKX, false);
    SetActive(_interfazVideo, true);
}

void VideoPlayer_Behaviour::MinimizarVideo() {
    if (_volumen) _volumen->SetValue(0);
    SetActive(_cameraAR, true);
    SetScreenDrag(true);
    // Works from the current scale: (1, 1, 1) becomes (0.4, 0.4, 0.4). The position is left alone,
    // and MaximizarVideo undoes the shrink by writing the recorded scale, not by dividing.
    if (_pantalla) _pantalla->transform().SetLocalScale(_pantalla->transform().localScale() * kSmallScale);
    SetActive(_interfazKX, true);
    SetActive(_interfazVideo, false);
    if (_interfazBehaviour) {
        if (_interfazBehaviour->_menuInferior)
            if (auto* menu = _interfazBehaviour->_menuInferior->GetComponent<Animator>()) menu->Play(kClosePlusState);
        _interfazBehaviour->statePlus = false;
    }
}

// Flips between two states on successive calls. With enableVideo true, its default, it dims the
// two buttons, hides the screen, stops the video and clears the flag. The next call lights the
// buttons and sets the flag again, but does not reopen the panel.
void VideoPlayer_Behaviour::EnableVideo() {
    if (enableVideo) {
        SetButtonEnabled(_tutorial.get(), false);
        SetButtonEnabled(_informacion.get(), false);
        SetActive(_interfazKX, true);
        SetActive(_interfazVideo, false);
        if (_pantalla && _pantalla->parent()) _pantalla->parent()->SetActive(false);
        if (_video) {
            _video->Stop();
            _video->Prepare();
        }
        enableVideo = false;
    } else {
        SetButtonEnabled(_tutorial.get(), true);
        SetButtonEnabled(_informacion.get(), true);
        enableVideo = true;
    }
}

RETABLO_CLASS(VideoPlayer_Behaviour, Behaviour) {
    c.Field("_cameraAR", &VideoPlayer_Behaviour::_cameraAR);
    c.Field("_audioSystem", &VideoPlayer_Behaviour::_audioSystem);
    c.Field("_tutorial", &VideoPlayer_Behaviour::_tutorial);
    c.Field("_informacion", &VideoPlayer_Behaviour::_informacion);
    c.Field("_ButtonMas", &VideoPlayer_Behaviour::_ButtonMas);
    c.Field("_interfazBehaviour", &VideoPlayer_Behaviour::_interfazBehaviour);
    c.Field("_video", &VideoPlayer_Behaviour::_video);
    c.Field("_slider", &VideoPlayer_Behaviour::_slider);
    c.Field("_volumen", &VideoPlayer_Behaviour::_volumen);
    c.Field("enableVideo", &VideoPlayer_Behaviour::enableVideo);
    c.Field("stateDrag", &VideoPlayer_Behaviour::stateDrag);
    c.Field("_interfazKX", &VideoPlayer_Behaviour::_interfazKX);
    c.Field("_interfazVideo", &VideoPlayer_Behaviour::_interfazVideo);
    c.Field("_pantalla", &VideoPlayer_Behaviour::_pantalla);
    c.Field("_inicial", &VideoPlayer_Behaviour::_inicial);
    c.Field("_rotInicial", &VideoPlayer_Behaviour::_rotInicial);
    c.Operation("CloseVideo", &VideoPlayer_Behaviour::CloseVideo);
    c.Operation("RestartVideo", &VideoPlayer_Behaviour::RestartVideo);
    c.Operation("MaximizarVideo", &VideoPlayer_Behaviour::MaximizarVideo);
    c.Operation("MinimizarVideo", &VideoPlayer_Behaviour::MinimizarVideo);
    c.Operation("EnableVideo", &VideoPlayer_Behaviour::EnableVideo);
}

}  // namespace BodyGuide
