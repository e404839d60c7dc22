// `shot FILE`: the main camera's frame as a PNG file.
#include "platform/ar/AR.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/Png.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::RunScenario;

// The phone's camera in the room, with a red box a metre in front of it.
void BuildShotRoom() {
    GameObject& cam = GameObject::Create("ARCamera");
    cam.AddComponent<Camera>();
    GameObject::Create("PlaneAR", &cam).AddComponent<CameraImageRenderer>();
    GameObject& box = GameObject::Create("Box");
    box.transform().SetPosition({0, 1.5f, 1});
    box.transform().SetLocalScale({0.3f, 0.3f, 0.3f});
    box.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
    box.AddComponent<MeshRenderer>().sharedMaterial =
        Ref<Material>(Resources::Make<Material>("Red", Color{1, 0, 0, 1}, Shader::Unlit));
}
const bool registered = SceneManager::RegisterExtra("FixtureShotRoom", BuildShotRoom);

class Shot : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("shot-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = (folder / "frame.png").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    PngImage Read() {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PngImage image;
        std::string why;
        EXPECT_TRUE(DecodePng(bytes, image, why)) << why;
        return image;
    }
    std::filesystem::path folder;
    std::string file;
};

TEST_F(Shot, WritesTheFrameAtTheScreensSize) {
    for (auto [screen, w, h] : {std::tuple{"", 1080, 1920}, std::tuple{"screen 120 200\n", 120, 200}}) {
        auto r = RunScenario(std::string(screen) + "scene FixtureShotRoom\nframes 1\nshot " + file + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        PngImage image = Read();
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        EXPECT_EQ(image.channels, 3);
        // The box fills the middle; the room's wall is around it.
        const size_t centre = (static_cast<size_t>(h / 2) * w + w / 2) * 3;
        EXPECT_EQ(image.pixels[centre], 255);
        EXPECT_EQ(image.pixels[centre + 1], 0);
        EXPECT_NE(image.pixels[static_cast<size_t>(h / 4) * w * 3 + 1], 0);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // nothing left beside it
}

TEST_F(Shot, RefusesAMissingFileAndSaysWhyAWriteFails) {
    auto r = RunScenario("shot\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("shot"));
    r = RunScenario("scene FixtureShotRoom\nshot " + file + " extra\n");
    EXPECT_EQ(r.status, 2);
    const std::string nowhere = (folder / "missing" / "frame.png").string();
    r = RunScenario("scene FixtureShotRoom\nframes 1\nshot " + nowhere + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(nowhere + ": cannot write the picture: No such file or directory"));
}

}  // namespace
}  // namespace retablo
