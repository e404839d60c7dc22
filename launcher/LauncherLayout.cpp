/*
 * Places and captions the launcher's buttons by finding each object under the canvas by name and
 * setting its rectangle. The names come from kGroups, PanelName and OpenButtonName, which the
 * scene builder also uses, so the objects must exist before LayOut runs. A button that is not
 * found is skipped, and its place stays empty instead of being filled by the next.
 */
#include "launcher/LauncherLayout.h"

#include "launcher/LauncherContent.h"
#include "platform/ui/Layout.h"
#include "platform/ui/UI.h"

#include <map>

namespace AllSamplesLauncher {

using namespace retablo;

namespace {

// What each button opens, as the user reads it.
const std::map<std::string_view, std::string_view> kChooserCaptions{
    {"Guide", "Guide"},
    {"SparseSpatialMap", "Sparse maps"},
    {"Tracking", "Tracking"},
    {"DenseSpatialMap", "Dense maps"},
    {"ImageTracking", "Video"},
};
const std::map<std::string_view, std::string_view> kSceneCaptions{
    {"SparseSpatialMap", "Sparse map tool"},
    {"BodyGuide", "Body systems guide"},
    {"MapBuilding_Sparse", "Sparse map building"},
    {"SurfaceTracking", "Surface tracking"},
    {"SurfaceTracking_ImageTarget", "Surface tracking with a target"},
    {"MotionTracking", "Motion tracking"},
    {"MotionTracking_ImageTarget", "Motion tracking with a target"},
    {"MapBuilding_Sparse_Dense", "Dense map building"},
    {"SpatialMap_Dense_BallGame", "Ball game on a dense mesh"},
    {"ImageTracking_Video", "Video on an image target"},
};

// Falls back to the name itself, so a scene added to kGroups without a caption still gets a
// labelled button.
std::string Caption(const std::map<std::string_view, std::string_view>& captions, std::string_view name) {
    auto it = captions.find(name);
    return std::string(it != captions.end() ? it->second : name);
}

}  // namespace

void LayOut(GameObject& canvas) {
    MakeCanvas(canvas);
    canvas.AddComponent<Image>().color = {0.94f, 0.95f, 0.97f, 1};
    GameObject* menu = Below(canvas, "Menu");
    if (!menu) return;
    // The choosers: a bar of tabs along the top.
    Stretch(*menu, {0, 1}, {1, 1}, {8, -64}, {-8, -8});
    // With five groups the share is 0.2, so the second chooser spans 0.2 to 0.4 of the bar; the
    // insets of 2 leave 4 between neighbours.
    const float share = 1.f / static_cast<float>(kGroups.size());
    for (size_t i = 0; i < kGroups.size(); ++i) {
        GameObject* chooser = Below(*menu, kGroups[i].chooser);
        if (!chooser) continue;
        Stretch(*chooser, {share * static_cast<float>(i), 0}, {share * static_cast<float>(i + 1), 1}, {2, 0}, {-2, 0});
        if (auto* b = chooser->GetComponent<Button>()) b->caption = Caption(kChooserCaptions, kGroups[i].chooser);
    }
    // Each panel lists its scenes as large buttons, one under the other.
    for (auto& group : kGroups) {
        GameObject* panel = Below(canvas, PanelName(group.chooser));
        if (!panel) continue;
        // The bar ends 64 below the top, so starting at 80 leaves 16 between it and the panel.
        Stretch(*panel, {0, 0}, {1, 1}, {16, 16}, {-16, -80});
        float top = 0;
        for (auto scene : group.scenes) {
            if (GameObject* open = Below(*panel, OpenButtonName(scene))) {
                Box(*open, {0.5f, 1}, {0.5f, 1}, {0, -top}, {328, 64});
                if (auto* image = open->GetComponent<Image>()) image->color = {1, 1, 1, 1};
                if (auto* b = open->GetComponent<Button>()) b->caption = Caption(kSceneCaptions, scene);
            }
            // Buttons are 64 high, so a step of 76 leaves 12 between them: four scenes sit at 0,
            // 76, 152 and 228.
            top += 76;
        }
    }
}

}  // namespace AllSamplesLauncher
