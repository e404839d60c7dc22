/*
 * Sets the opening screen when the scene starts. Awake and Start switch the objects at once, while
 * a routine begun by Start turns the AR camera off later; a reference that is unset is skipped.
 */
#include "guide/Config_App.h"

#include "platform/engine/Application.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Settings.h"

namespace BodyGuide {

using namespace retablo;

std::string PublisherUrl() { return Settings::Get("publisher_url", "https://retablo.app/guide"); }

void Config_App::Awake() {
    if (_video) _video->Play();
    if (pantalla) pantalla->SetActive(true);
}

void Config_App::Start() {
    if (_intKX) _intKX->SetActive(false);
    if (_intVideo) _intVideo->SetActive(true);
    StartRoutine(SetImageTracker());
}

Routine Config_App::SetImageTracker() {
    co_await WaitForSeconds{0.5};
    // Tested after the wait, so the reference is judged as it stands then, not as it stood in
    // Start.
    if (camera_AR) camera_AR->SetActive(false);
}

void Config_App::OpenURL() { Application::OpenURL(PublisherUrl()); }

RETABLO_CLASS(Config_App, Behaviour) {
    c.Field("_video", &Config_App::_video);
    c.Field("_intKX", &Config_App::_intKX);
    c.Field("_intVideo", &Config_App::_intVideo);
    c.Field("pantalla", &Config_App::pantalla);
    c.Field("camera_AR", &Config_App::camera_AR);
    c.Operation("OpenURL", &Config_App::OpenURL);
}

}  // namespace BodyGuide
