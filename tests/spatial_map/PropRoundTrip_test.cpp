// The round trip of props as a user makes it, through the map tool's own scene: a map
// scanned and uploaded; opened in the edit view, a Cube dragged from the palette onto it,
// moved, scaled and turned with two fingers, a VideoScreen placed, a Sphere placed and
// deleted, saved; then opened again with the same data folder, localized at another pose,
// where every saved prop stands where it was relative to the map.
#include "spatial_map/MapMetaManager.h"
#include "tests/spatial_map/MapRunFixture.h"

#include <cstdio>
#include <gmock/gmock.h>

namespace SpatialMap_SparseSpatialMap {
namespace {

using namespace retablo;

class PropRoundTrip : public retablo::testing::MapRunTest {};

// Points 2 m ahead of the phone under the screen's centre and under (540, 500).
constexpr const char* kScanAndUpload = R"(
scene SparseSpatialMap
frames 2
points 0 1.5 2 0 0.946706 2
click Create
frames 2
device 0 1.5 0 45 0 0
frames 2
device 0 1.5 0 -45 0 0
frames 2
device 0 1.5 0
frames 2
click SaveMap
frames 12
type MapName Room
click UploadOK
wait 1.1
expect popup "Map Generated" 3
)";

constexpr const char* kOpenForEdit = R"(
scene SparseSpatialMap
frames 2
pointer down @MapGridController.cells[0]
click Edit
wait 1.5
expect @ViewManager.mapFrameFilter.LocalizedMap.MapName Room
)";

TEST_F(PropRoundTrip, SavedPropsComeBackWhereTheyWereOnTheMapWhereverItIsLocalized) {
    auto r = Run(kScanAndUpload);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    auto metas = MapMetaManager::LoadAll();
    ASSERT_EQ(metas.size(), 1u);
    const std::string id = metas[0]->Map.ID;

    r = Run(std::string(kOpenForEdit) + R"(
# A Cube from the palette onto the map under the screen's centre
pointer down @PropGridController.cells[0]
touch began 100 100 0 ui
frames 1
touch moved 540 960
frames 1
pointer up @PropGridController.cells[0]
touch ended 540 960
frames 1
expect @Dragger.selection.name Cube
expect @Dragger.selection.position 0 1.6 2
# moved up with one finger, then pinched out to twice its size and turned with two
touch began 540 1000
frames 1
touch moved 540 1096
frames 1
touch ended 540 1096
frames 1
touch began 440 1000 0
touch began 640 1000 1
frames 1
touch moved 340 1000 0
touch moved 740 1000 1
frames 1
touch ended 340 1000 0
touch ended 740 1000 1
frames 1
touch began 440 1000 0
touch began 640 1000 1
frames 1
touch moved 548 1000 0
touch moved 748 1000 1
frames 1
touch ended 548 1000 0
touch ended 748 1000 1
frames 1
expect @Dragger.selection.localScale 0.4 0.4 0.4
expect @Dragger.selection.eulerAngles 0 342 0
# a VideoScreen under (540, 500), and a Sphere there too, deleted again
pointer down @PropGridController.cells[4]
touch began 100 100 0 ui
frames 1
touch moved 540 500
frames 1
pointer up @PropGridController.cells[4]
touch ended 540 500
frames 1
expect @Dragger.selection.name VideoScreen
pointer down @PropGridController.cells[1]
touch began 100 100 0 ui
frames 1
touch moved 540 500
frames 1
pointer up @PropGridController.cells[1]
touch ended 540 500
frames 1
expect @Dragger.selection.name Sphere
click Delete
frames 1
clear
click SaveProps
expect no-popup
)");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    metas = MapMetaManager::LoadAll();
    ASSERT_EQ(metas.size(), 1u);
    ASSERT_EQ(metas[0]->Props->size(), 2u);
    const MapMeta::PropInfo cube = (*metas[0]->Props)[0], screen = (*metas[0]->Props)[1];
    EXPECT_EQ(cube.Name, "Cube");
    EXPECT_EQ(screen.Name, "VideoScreen");
    EXPECT_NEAR(cube.Scale[1], 0.4f, 1e-4);

    r = Run(std::string(kOpenForEdit) + "localize " + id + R"( 1 0 -1 90
frames 2
dump @ViewManager.mapSession.Maps[0].Props[0]
)");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // The map's origin at (1, 0, -1) turned 90 degrees right: a point (x, y, z) of the map
    // is at (1 + z, y, -1 - x) in the world.
    const glm::vec3 expected(1 + cube.Position[2], cube.Position[1], -1 - cube.Position[0]);
    EXPECT_THAT(r.out, ::testing::HasSubstr("Props[0].name = Cube\n"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("Props[0].eulerAngles = 0 72 0\n"));  // 342 + 90
    const std::string key = "Props[0].position = ";
    const size_t at = r.out.find(key);
    ASSERT_NE(at, std::string::npos) << r.out;
    glm::vec3 p;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + key.size(), "%f %f %f", &p.x, &p.y, &p.z), 3);
    EXPECT_LT(glm::distance(p, expected), 1e-4f) << p.x << " " << p.y << " " << p.z;
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
