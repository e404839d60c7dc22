#pragma once
// The map dock: a side panel that slides out past the left edge of the screen and back in,
// at one screen width a second. A free tap (or, on desktop players, a left click) that
// lands on no interface element brings it in while its open button shows, and sends it
// out otherwise; the open button shows only once the panel is out of view.
//
// The panel's rectangle is in view with both corner offsets' x at 0, out of view with both
// at -D, D being its width plus 1% of the screen width, worked out as each move out begins.
#include "platform/engine/Engine.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UI.h"

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::Button;
using retablo::RectTransform;
using retablo::Ref;
using retablo::Routine;

class MapDockController : public Behaviour {
public:
    Ref<Button> OpenButton;  // scene-set
    Ref<RectTransform> rectTransform;

    // Stops the slide under way, if any, and slides the panel in (true) or out (false)
    // from where it is.
    void ShowAndHide(bool isShow);

protected:
    void Awake() override;
    void Update() override;

private:
    Routine Show();
    Routine Hide();
    void Apply(const glm::vec2& lower, const glm::vec2& upper);
};

}  // namespace SpatialMap_SparseSpatialMap
