// Whole scenes as the phone's screen shows them, against small reference pictures in
// tests/pictures/: close enough to survive another compiler or FreeType's hinting, not a
// missing button or a wrong colour. RETABLO_UPDATE_PICTURES=1 writes the references anew
// from what the app draws now (look at them before committing).
#include "platform/render/Png.h"
#include "tests/AssetFolders.h"

#include <cstdlib>
#include <optional>

namespace retablo::testing {
namespace {

// Two points of the picture (x, y from the top left) that show the same thing and must
// look the same: one under another element that must not cover it, one beside it.
struct SamePixels {
    int x1, y1, x2, y2;
    const char* why;
};

struct ScenePicture {
    const char* name;
    const char* scenario;  // its shot goes to OUT
    std::optional<SamePixels> same = std::nullopt;
};

const ScenePicture kScenes[] = {
    {"launcher", "frames 2\nshot OUT\n"},
    // Ten seconds into the guide's intro video: its frame of that time, the first system's.
    {"guide_intro", "scene BodyGuide\nwait 10\nshot OUT\n"},
    // The target in front of the phone, the body model and the system's label on it, and the
    // menu of the plus button open below.
    {"guide_target_menu",
     "dt 0.1\nscene BodyGuide\nwait 64\ntarget found ImageTarget-Respiratorio\n"
     "call @Interfaz_Behaviour.Plus\nframes 1\nshot OUT\n"},
    {"create_upload_popup",
     "scene SparseSpatialMap\nframes 2\nclick Create\nframes 2\ndevice 0 1.5 0 45 0 0\nframes 2\n"
     "device 0 1.5 0 -45 0 0\nframes 2\ndevice 0 1.5 0\nframes 2\nclick SaveMap\nframes 12\n"
     "type MapName \"Living room\"\nshot OUT\n",
     // The OK button in the map dock's column, and beside it.
     SamePixels{30, 234, 70, 234, "the upload popup is drawn over the map dock"}},
    {"edit_prop_selected",
     "scene SparseSpatialMap\nframes 2\npoints 0 1.5 2 0 0.946706 2\nclick Create\nframes 2\n"
     "device 0 1.5 0 45 0 0\nframes 2\ndevice 0 1.5 0 -45 0 0\nframes 2\ndevice 0 1.5 0\nframes 2\n"
     "click SaveMap\nframes 12\ntype MapName Room\nclick UploadOK\nwait 1.1\nclick BackToList\nframes 2\n"
     "pointer down @MapGridController.cells[0]\nclick Edit\nwait 1.5\npointer down @PropGridController.cells[0]\n"
     "touch began 20 20 0 ui\nframes 1\ntouch moved 90 160\nframes 1\npointer up @PropGridController.cells[0]\n"
     "touch ended 90 160\nwait 6\nshot OUT\n"},
    // Both targets found, their videos a second and a half in: the frame of that time.
    {"video_on_target",
     "scene ImageTracking_Video\nframes 2\ntarget found ImageTarget-Wide\ntarget found ImageTarget-Fixed\nwait 1.5\n"
     "shot OUT\n"},
};

// Pixels whose channels differ by more than this count as different; a picture may have a
// few (text edges), a missing button or a wrong colour has many.
constexpr int kPixelTolerance = 48;
constexpr double kDifferentShare = 0.004;

class ScenePictures : public AssetFoldersTest, public ::testing::WithParamInterface<ScenePicture> {};

TEST_P(ScenePictures, LookAsTheirReference) {
    const ScenePicture& scene = GetParam();
    const std::string out = root + "/" + scene.name + ".png";
    std::string text = std::string("screen 180 320\n") + scene.scenario;
    text.replace(text.find("OUT"), 3, out);
    WriteFile(root + "/scene.scenario", text);
    const std::string command = std::string("'") + RETABLO_BINARY + "' run '" + root + "/scene.scenario' --assets '" +
                                RETABLO_SOURCE_DIR + "/assets' --data '" + data + "' > '" + root + "/log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(root + "/log");
    const std::string reference = std::string(RETABLO_SOURCE_DIR) + "/tests/pictures/" + scene.name + ".png";
    if (std::getenv("RETABLO_UPDATE_PICTURES")) fs::copy_file(out, reference, fs::copy_options::overwrite_existing);

    PngImage got, want;
    std::string why;
    const std::string gotBytes = ReadFile(out), wantBytes = ReadFile(reference);
    ASSERT_TRUE(DecodePng(std::span(reinterpret_cast<const uint8_t*>(gotBytes.data()), gotBytes.size()), got, why)) << why;
    ASSERT_TRUE(DecodePng(std::span(reinterpret_cast<const uint8_t*>(wantBytes.data()), wantBytes.size()), want, why))
        << reference << ": " << why;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.channels, want.channels);
    long different = 0;
    for (size_t i = 0; i < got.pixels.size(); i += static_cast<size_t>(got.channels)) {
        int worst = 0;
        for (int c = 0; c < got.channels; ++c) worst = std::max(worst, std::abs(got.pixels[i + c] - want.pixels[i + c]));
        if (worst > kPixelTolerance) ++different;
    }
    if (scene.same) {
        const SamePixels& p = *scene.same;
        auto at = [&](int x, int y, int c) { return got.pixels[static_cast<size_t>((y * got.width + x) * got.channels + c)]; };
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(p.x1, p.y1, c), at(p.x2, p.y2, c), 8) << p.why << ", channel " << c;
    }
    const double share = static_cast<double>(different) / (got.width * got.height);
    if (share > kDifferentShare) {
        const std::string kept = fs::temp_directory_path() / (std::string("retablo-") + scene.name + ".png");
        fs::copy_file(out, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << scene.name << ": " << different << " pixels differ from " << reference << " (kept what was drawn in "
                      << kept << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScenePictures, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace retablo::testing
