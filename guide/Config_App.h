#pragma once
#include "platform/engine/Engine.h"
#include "platform/media/Video.h"

namespace BodyGuide {

using retablo::Behaviour;
using retablo::GameObject;
using retablo::Ref;
using retablo::Routine;
using retablo::VideoPlayer;

// Puts the guide into its opening state: the intro video on the video screen, the video
// interface up, the main interface hidden and, half a second in, the AR camera off.
class Config_App : public Behaviour {
public:
    Ref<VideoPlayer> _video;
    Ref<GameObject> _intKX;
    Ref<GameObject> _intVideo;
    Ref<GameObject> pantalla;
    Ref<GameObject> camera_AR;

    // Opens the publisher's web page outside the app.
    void OpenURL();

protected:
    void Awake() override;
    void Start() override;

private:
    Routine SetImageTracker();
};

// The publisher's web page, a setting of the app.
std::string PublisherUrl();

}  // namespace BodyGuide
