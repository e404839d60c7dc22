#pragma once
// The main view: the map list, the Edit, Preview and Create buttons and the clear popup.
// While the list is empty, the Create button pulses: the saturation of its normal,
// highlighted and pressed colours falls to 0.2 and rises back at 0.2 a second.
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"
#include "spatial_map/MapGridController.h"

#include <array>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::Button;
using retablo::Color;
using retablo::GameObject;
using retablo::Ref;
using retablo::Routine;

// Hue, saturation and value, each 0 to 1.
struct Hsv {
    float h = 0, s = 0, v = 0;
};
Hsv RGBToHSV(const Color& c);
Color HSVToRGB(const Hsv& hsv);  // alpha 1

class MainViewController : public Behaviour {
public:
    Ref<Button> Edit;
    Ref<Button> Preview;
    Ref<Button> Create;
    Ref<GameObject> ClearPupup;
    Ref<MapGridController> MapGrid;

    void EnableEdit(bool enable);
    void EnablePreview(bool enable);

protected:
    void OnEnable() override;

private:
    Routine Twinkle(Ref<Button> button);
};

}  // namespace SpatialMap_SparseSpatialMap
