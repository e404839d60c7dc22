/*
 * Start takes the object's first child as the controls; each tap then flips a flag and applies it
 * to them.
 */
#include "guide/EventPointer.h"

#include "platform/engine/Registry.h"

namespace BodyGuide {

using namespace retablo;

void EventPointer::Start() {
    Transform& t = gameObject().transform();
    if (t.childCount() > 0) controllerVideo = Ref<GameObject>(t.GetChild(0).gameObject());
}

void EventPointer::OnPointerClick(const PointerEventData&) {
    // Flipped before use: from the default false, the first tap shows the controls.
    state = !state;
    if (controllerVideo) controllerVideo->SetActive(state);
}

RETABLO_CLASS(EventPointer, Behaviour) {
    c.Field("state", &EventPointer::state);
    c.Field("controllerVideo", &EventPointer::controllerVideo);
}

}  // namespace BodyGuide
