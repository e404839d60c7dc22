// `shot FILE [WIDTH HEIGHT]`: the main camera's frame as a PNG or JPEG file, scaled or not.
#include "platform/ar/AR.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/Png.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <turbojpeg.h>
#include <unistd.h>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::RunScenario;

// The phone's camera in the room, with a red box a metre in front of it.
void BuildShotRoom() {
    GameObject& cam = GameObject::Create("ARCamera");
    cam.AddComponent<Camera>();
    // The camera picture hangs under the camera object and gives the frame something other than
    // the box to show around it.
    GameObject::Create("PlaneAR", &cam).AddComponent<CameraImageRenderer>();
    GameObject& box = GameObject::Create("Box");
    box.transform().SetPosition({0, 1.5f, 1});
    box.transform().SetLocalScale({0.3f, 0.3f, 0.3f});
    box.AddComponent<MeshFilter>().sharedMesh = Ref<Mesh>(Mesh::Cube());
    // Unlit keeps lighting out of the colour, so the tests can ask for exactly 255 and 0 in the
    // PNG.
    box.AddComponent<MeshRenderer>().sharedMaterial =
        Ref<Material>(Resources::Make<Material>("Red", Color{1, 0, 0, 1}, Shader::Unlit));
}
// Registered during static initialisation, so the name is known before a test asks for the scene.
const bool registeredShotRoom = SceneManager::RegisterExtra("FixtureShotRoom", BuildShotRoom);

// Gives each test an empty folder of its own and the path of a PNG in it; the folder is removed
// afterwards, whether the test passed or not.
class Shot : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and the process id keep tests that run at the same time apart. A
        // parameterised test's name has a slash in it, so its folder lies one level deeper, which
        // create_directories allows for.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("shot-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(::getpid()));
        // Leftovers of an earlier process with the same id would upset the count of files in the
        // folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = (folder / "frame.png").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    static std::vector<uint8_t> Bytes(const std::string& path) {
        // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty
        // vector, which then fails in the decoder.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    PngImage Read() {
        std::vector<uint8_t> bytes = Bytes(file);
        PngImage image;
        std::string why;
        // ASSERT_TRUE needs a function that returns void, so a failed decode is noted here and the
        // caller still gets an image to compare.
        EXPECT_TRUE(DecodePng(bytes, image, why)) << why;
        return image;
    }
    std::filesystem::path folder;
    std::string file;
};

TEST_F(Shot, WritesTheFrameAtTheScreensSize) {
    // The empty first entry covers the default screen of 1080 by 1920. Both rounds write the same
    // file, so the second also shows that an existing picture is replaced.
    for (auto [screen, w, h] : {std::tuple{"", 1080, 1920}, std::tuple{"screen 120 200\n", 120, 200}}) {
        auto r = RunScenario(std::string(screen) + "scene FixtureShotRoom\nframes 1\nshot " + file + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        PngImage image = Read();
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        EXPECT_EQ(image.channels, 3);
        // The box fills the middle; the room's wall is around it.
        const size_t centre = (static_cast<size_t>(h / 2) * w + w / 2) * 3;
        // The index is row times width plus column, times three bytes a pixel: at 120 by 200 it is
        // (100 * 120 + 60) * 3 = 36180, the red byte of the middle pixel.
        EXPECT_EQ(image.pixels[centre], 255);
        EXPECT_EQ(image.pixels[centre + 1], 0);
        // The green byte of the leftmost pixel a quarter of the way down, at 50 * 120 * 3 + 1 =
        // 18001 for the small screen. The box has no green, so any other value than 0 is not the
        // box.
        EXPECT_NE(image.pixels[static_cast<size_t>(h / 4) * w * 3 + 1], 0);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // nothing left beside it
}

TEST_F(Shot, RefusesAMissingFileAndSaysWhyAWriteFails) {
    auto r = RunScenario("shot\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("shot"));
    // One word after the file name is neither of the two accepted forms, a name alone or a name
    // with width and height.
    r = RunScenario("scene FixtureShotRoom\nshot " + file + " extra\n");
    EXPECT_EQ(r.status, 2);
    const std::string nowhere = (folder / "missing" / "frame.png").string();
    // The folder is not made for a shot, so the write fails while the scenario runs and the
    // message ends with the system's own reason.
    r = RunScenario("scene FixtureShotRoom\nframes 1\nshot " + nowhere + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(nowhere + ": cannot write the picture: No such file or directory"));
}

TEST_F(Shot, AJpegNameWritesJpegAndASizeScalesThePicture) {
    // The capital letters check that the format is chosen by the extension in any case.
    const std::string jpeg = (folder / "frame.JPG").string();
    // Both shots are of the same frame: the JPEG at the screen's size, the PNG scaled to a quarter
    // each way.
    auto r = RunScenario("screen 120 200\nscene FixtureShotRoom\nframes 1\nshot " + jpeg + "\nshot " + file + " 30 50\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> bytes = Bytes(jpeg);
    // The deleter frees the decoder even when an ASSERT below leaves the test early.
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), &tjDestroy);
    int w = 0, h = 0, sub = 0, space = 0;
    // The header is read first because the pixel buffer is sized from it.
    ASSERT_EQ(tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &w, &h, &sub, &space), 0);
    ASSERT_EQ(w, 120);
    ASSERT_EQ(h, 200);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    // A pitch of 0 means rows without padding, width * 3 bytes each, which the index below relies
    // on.
    ASSERT_EQ(tjDecompress2(tj.get(), bytes.data(), bytes.size(), rgb.data(), w, 0, h, TJPF_RGB, 0), 0);
    const size_t centre = (100u * 120 + 60) * 3;
    // JPEG is lossy, so the colour may be a little off; the PNG below is compared exactly.
    EXPECT_NEAR(rgb[centre], 255, 12);
    EXPECT_NEAR(rgb[centre + 1], 0, 12);

    PngImage scaled = Read();
    ASSERT_EQ(scaled.width, 30);
    ASSERT_EQ(scaled.height, 50);
    // Row 25, column 15 of a picture 30 wide: (25 * 30 + 15) * 3 = 2295.
    const size_t middle = (25u * 30 + 15) * 3;
    EXPECT_EQ(scaled.pixels[middle], 255);
    EXPECT_EQ(scaled.pixels[middle + 1], 0);
}

// `words` is what follows `shot` on the line, `says` a part of the expected message, and `name`
// becomes the test's name.
struct BadShot {
    std::string name, words, says;
};
class BadShotLine : public Shot, public ::testing::WithParamInterface<BadShot> {};

// Refused when the file is checked, before any frame runs: the note never shows.
TEST_P(BadShotLine, IsRefusedAtCheckTime) {
    // The bad line is the third, hence ":3: ". The note comes first so that its text would be in
    // the output if any line had run.
    auto r = RunScenario("note started\nscene FixtureShotRoom\nshot " + GetParam().words + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(":3: "));
    EXPECT_THAT(r.err, HasSubstr(GetParam().says));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("started")));
}

// The extension is repeated as it was typed, so .GIF stays in capitals. The twenty-digit width
// does not fit in 64 bits and must be refused as out of range, not wrapped into a size that
// passes.
INSTANTIATE_TEST_SUITE_P(Lines, BadShotLine, ::testing::Values(
    BadShot{"webp", "frame.webp", "shot writes PNG (.png) or JPEG (.jpg, .jpeg), not .webp"},
    BadShot{"gif_any_case", "out/frame.GIF", "not .GIF"},
    BadShot{"bmp", "frame.bmp 10 10", "not .bmp"},
    BadShot{"width_only", "frame.png 10", "a file name, a width and a height"},
    BadShot{"zero_height", "frame.png 10 0", "\"0\" is out of range: a size in pixels from 1 to 16384"},
    BadShot{"huge_width", "frame.png 99999999999999999999 10", "out of range"},
    BadShot{"not_a_size", "frame.png wide 10", "\"wide\" is not a size in pixels"}),
    testing::ByName());

}  // namespace
}  // namespace retablo
