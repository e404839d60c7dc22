#pragma once
#include "platform/ui/Controls.h"
#include "platform/engine/Engine.h"

namespace BodyGuide {

using retablo::Behaviour;
using retablo::GameObject;
using retablo::IPointerClickHandler;
using retablo::PointerEventData;
using retablo::Ref;

// A tap on the video area shows or hides the video controls, its object's first child.
class EventPointer : public Behaviour, public IPointerClickHandler {
public:
    bool state = false;  // the controls are shown
    Ref<GameObject> controllerVideo;

    void OnPointerClick(const PointerEventData& e) override;

protected:
    void Start() override;
};

}  // namespace BodyGuide
