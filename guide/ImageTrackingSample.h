#pragma once
#include "guide/AudioSystem.h"
#include "guide/Interfaz_Behaviour.h"
#include "guide/SystemsHumanBody.h"
#include "platform/ar/AR.h"
#include "platform/engine/Engine.h"

#include <memory>

namespace ImageTracking_ImageTarget {

using retablo::Behaviour;
using retablo::ImageTarget;
using retablo::ImageTargetController;
using retablo::Ref;

// Finds the guide's six printed targets when the scene is created and passes their found
// and lost events on to the narration, the interface panels and the model presenter; every
// event of a target also goes to the log.
class ImageTrackingSample : public Behaviour {
public:
    Ref<ImageTargetController> controllerRespiratorio;
    Ref<ImageTargetController> controllerCirculatorio;
    Ref<ImageTargetController> controllerOseo;
    Ref<ImageTargetController> controllerDigestivo;
    Ref<ImageTargetController> controllerMuscular;
    Ref<ImageTargetController> controllerNervioso;
    Ref<BodyGuide::Interfaz_Behaviour> _interfazBehaviour;
    Ref<BodyGuide::SystemsHumanBody> _systemsHumanBody;
    Ref<BodyGuide::AudioSystem> _audioSystem;

protected:
    void Awake() override;

private:
    void AddTargetControllerEvents(Ref<ImageTargetController> controller);
    void Found(ImageTargetController& controller);
    void Lost(ImageTargetController& controller);
    void Loaded(ImageTargetController& controller, const ImageTarget& target, bool status);
    void Unloaded(const ImageTarget& target, bool status);
};

}  // namespace ImageTracking_ImageTarget
