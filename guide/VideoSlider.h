#pragma once
#include "platform/ui/Controls.h"
#include "platform/engine/Engine.h"
#include "platform/media/Video.h"

namespace BodyGuide {

using retablo::Behaviour;
using retablo::IBeginDragHandler;
using retablo::IDragHandler;
using retablo::IEndDragHandler;
using retablo::PointerEventData;
using retablo::Ref;
using retablo::Scrollbar;
using retablo::VideoPlayer;

// Keeps the scrollbar on its object in step with the video, and seeks the video while the
// user drags the bar.
class VideoSlider : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    Ref<VideoPlayer> _Video;
    Ref<Scrollbar> tracking;
    bool slide = false;  // the user is dragging the bar

    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace BodyGuide
