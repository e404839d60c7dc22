/*
 * Ties a scrollbar and a video together both ways: Update moves the bar to the current frame, and
 * OnDrag seeks the video to the bar. The slide flag, set from drag begin to drag end, stops Update
 * from pulling the bar away from the finger.
 */
#include "guide/VideoSlider.h"

#include "platform/engine/Registry.h"

#include <cmath>

namespace BodyGuide {

using namespace retablo;

void VideoSlider::Start() { tracking = Ref<Scrollbar>(GetComponent<Scrollbar>()); }

void VideoSlider::Update() {
    if (slide || !tracking || !_Video) return;
    // A video with no frames yet (still loading) leaves the bar where it is.
    const uint64_t count = _Video->frameCount();
    if (count == 0) return;
    tracking->SetValue(static_cast<float>(_Video->frame()) / static_cast<float>(count));
}

void VideoSlider::OnBeginDrag(const PointerEventData&) { slide = true; }

void VideoSlider::OnDrag(const PointerEventData&) {
    if (!tracking || !_Video) return;
    // Reverses Update's division: 0.25 of 2000 frames seeks to frame 500.
    const float at = tracking->value() * static_cast<float>(_Video->frameCount());
    _Video->SetFrame(static_cast<int64_t>(std::trunc(at)));
}

void VideoSlider::OnEndDrag(const PointerEventData&) { slide = false; }

RETABLO_CLASS(VideoSlider, Behaviour) {
    c.Field("_Video", &VideoSlider::_Video);
    c.Field("tracking", &VideoSlider::tracking);
    c.Field("slide", &VideoSlider::slide);
}

}  // namespace BodyGuide
