#include "platform/render/Renderer.h"
#include "tests/Fixture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <limits>
#include <set>

namespace retablo::testing {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kYellow{1, 1, 0, 1};

// Looking along -z from the origin, 60 degrees high, from 0.05 m to 5 m.
RenderInput LookingForward(int width, int height) {
    RenderInput in;
    in.worldToClip = glm::perspective(glm::radians(60.f), static_cast<float>(width) / static_cast<float>(height), 0.05f, 5.f);
    in.background = {0, 0, 0, 1};
    return in;
}

class RendererTest : public EngineTest {
protected:
    // Made after the fixture's reset, which would take it with every other texture.
    Texture2D* picture = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        picture = &Texture2D::Create(40, 60, TextureFormat::RGB24);
    }
    void TearDown() override {
        Texture::Destroy(picture);
        EngineTest::TearDown();
    }
};

// A floor reaching out to 1e30 m still covers the lower half of the picture, and points,
// lines and triangles far beyond any pixel (or at infinity) are drawn or skipped: none
// reaches an integer out of its range (the sanitizers' run checks that).
TEST_F(RendererTest, FarCoordinatesAreDrawnOrSkipped) {
    RenderInput in = LookingForward(picture->width(), picture->height());
    const float far = 1e30f, inf = std::numeric_limits<float>::infinity();
    in.triangles.push_back({{-far, -1, 0.1f}, {far, -1, 0.1f}, {0, -1, -far}, kRed, false});
    in.triangles.push_back({{far, far, -1}, {2 * far, far, -1}, {far, 2 * far, -1}, kYellow, false});
    in.triangles.push_back({{inf, 0, -1}, {0, inf, -1}, {0, 0, -inf}, kYellow, false});
    for (glm::vec3 p : {glm::vec3{far, 0, -1}, glm::vec3{0, -far, -2}, glm::vec3{0, 0, -far}, glm::vec3{inf, 0, -1},
                        glm::vec3{std::numeric_limits<float>::quiet_NaN(), 0, -1}, glm::vec3{3e38f, 3e38f, -3e38f}})
        in.points.push_back({p, kYellow});
    in.lines.push_back({{-far, 0.2f, -1}, {far, 0.2f, -1}, kYellow, 40});
    in.lines.push_back({{0, 0, -1}, {inf, inf, -1}, kYellow, 40});
    RenderScene(in, *picture);
    EXPECT_EQ(picture->GetPixel(20, 5), kRed);     // the floor, low in the picture
    EXPECT_EQ(picture->GetPixel(20, 50), (Color{0, 0, 0, 1}));  // the sky above it
}


// Faces are drawn a band of rows at a time: across the bands' edges and in a last band of
// fewer rows, a face drawn first and nearer still hides one drawn after it and farther, and
// the background shows where neither is.
TEST_F(RendererTest, NearerFacesHideFartherOnesInEveryBandOfRows) {
    Texture2D& tall = Texture2D::Create(40, 75, TextureFormat::RGB24);
    RenderInput in = LookingForward(tall.width(), tall.height());
    auto quad = [&](float x0, float x1, float y0, float y1, float z, Color c) {
        in.triangles.push_back({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, c, false});
        in.triangles.push_back({{x0, y0, z}, {x1, y1, z}, {x0, y1, z}, c, false});
    };
    quad(-0.1f, 0.1f, -0.5f, 0.5f, -1, kRed);     // columns 14 to 26, rows 5 to 70
    quad(-0.2f, 1.5f, -2, 2, -2, kYellow);         // columns 14 on, every row
    RenderScene(in, tall);
    for (int y : {8, 30, 31, 32, 33, 37, 63, 64, 66})
        EXPECT_EQ(tall.GetPixel(20, y), kRed) << y;
    for (int y : {1, 2, 72, 74}) EXPECT_EQ(tall.GetPixel(20, y), kYellow) << y;
    for (int y : {0, 37, 74}) {
        EXPECT_EQ(tall.GetPixel(30, y), kYellow) << y;
        EXPECT_EQ(tall.GetPixel(5, y), (Color{0, 0, 0, 1})) << y;
    }
    Texture::Destroy(&tall);
}

// Triangles wholly on the picture, cut by the near plane, reaching past several sides at
// once, or wholly past one side: each covers exactly the pixels it should.
TEST_F(RendererTest, TrianglesAreCutAndLeftWhereTheyLie) {
    const Color black{0, 0, 0, 1};
    struct Case {
        const char* what;
        glm::vec3 a, b, c;
        Color centre, corner;  // pixels (20, 30) and (1, 1)
    };
    const Case cases[] = {
        {"small, in the middle", {-0.1f, -0.1f, -1}, {0.1f, -0.1f, -1}, {0, 0.1f, -1}, kRed, black},
        {"past every side at once", {-50, -50, -1}, {50, -50, -1}, {0, 50, -1}, kRed, kRed},
        {"from behind the eye to in front of it", {-5, -5, 1}, {5, -5, 1}, {0, 5, -3}, kRed, kRed},
        {"wholly right of the picture", {5, -0.1f, -1}, {6, -0.1f, -1}, {5.5f, 0.1f, -1}, black, black},
        {"wholly below the picture", {-0.1f, -5, -1}, {0.1f, -5, -1}, {0, -4, -1}, black, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderInput in = LookingForward(picture->width(), picture->height());
        in.triangles.push_back({c.a, c.b, c.c, kRed, false});
        RenderScene(in, *picture);
        EXPECT_EQ(picture->GetPixel(20, 30), c.centre);
        EXPECT_EQ(picture->GetPixel(1, 1), c.corner);
    }
}

// Where runs overlap, the nearer shows whichever is drawn first, and one partly behind
// another shows only where it is nearer.
TEST_F(RendererTest, NearerRunsShowWhateverTheOrder) {
    for (bool nearFirst : {false, true}) {
        SCOPED_TRACE(nearFirst ? "near drawn first" : "far drawn first");
        RenderInput in = LookingForward(picture->width(), picture->height());
        // A wall across the whole picture, and a nearer one on the left of the middle, its
        // left edge slanted.
        const RenderTriangle far{{-50, -50, -2}, {50, -50, -2}, {0, 50, -2}, kYellow, false};
        const RenderTriangle nearer{{-0.3f, -0.6f, -1}, {0, -0.6f, -1}, {0, 0.6f, -1}, kRed, false};
        in.triangles = nearFirst ? std::vector{nearer, far} : std::vector{far, nearer};
        RenderScene(in, *picture);
        // One row through both: the wall, the near one, the wall again.
        EXPECT_EQ(picture->GetPixel(8, 30), kYellow);
        EXPECT_EQ(picture->GetPixel(16, 30), kRed);
        EXPECT_EQ(picture->GetPixel(30, 30), kYellow);
    }
}

// The drawing's two builds (for processors with AVX2, and the plain one) draw the same
// pixels: faces crossing each other at a slant, runs of every length, one cut by the near
// plane, a picture in perspective with a tint, and a see-through one over them.
TEST_F(RendererTest, BothBuildsDrawTheSamePixels) {
    Texture2D& odd = Texture2D::Create(67, 45, TextureFormat::RGB24);
    std::vector<uint8_t> image(13 * 7 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);
    RenderInput in = LookingForward(odd.width(), odd.height());
    in.triangles.push_back({{-2, -1.5f, -1.2f}, {2, -1.5f, -3}, {0, 1.5f, -2}, kRed, true});
    in.triangles.push_back({{-2, 1.2f, -3}, {2, 1, -1.3f}, {0.3f, -1.4f, -2.1f}, kYellow, true});
    in.triangles.push_back({{-0.5f, -0.5f, 0.5f}, {0.7f, -0.2f, -1.6f}, {-0.2f, 0.6f, -1.5f}, {0.2f, 0.6f, 0.9f, 1}, true});
    // Many more at random, each partly behind others: runs nearer only in places.
    uint32_t seed = 12345;
    auto random = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
    };
    for (int i = 0; i < 80; ++i) {
        auto corner = [&] { return glm::vec3{random(-1.5f, 1.5f), random(-1, 1), random(-3, -1)}; };
        in.triangles.push_back({corner(), corner(), corner(), {random(0, 1), random(0, 1), random(0, 1), 1}, i % 2 == 0});
    }
    RenderTriangle picture{{-1, -0.8f, -1.1f}, {1.2f, -0.6f, -2.2f}, {-0.4f, 0.9f, -1.4f}, {0.8f, 0.9f, 0.7f, 1}, false,
                           RenderImage::Rgba(image.data(), 13, 7), {0, 0}, {1, 0.2f}, {0.4f, 1}};
    in.triangles.push_back(picture);
    RenderTriangle seeThrough = picture;
    seeThrough.a.z += 0.4f;
    seeThrough.color = {1, 1, 1, 0.6f};
    seeThrough.blend = true;
    in.triangles.push_back(seeThrough);
    auto draw = [&](bool wide) {
        UseWideDrawing(wide);
        RenderScene(in, odd);
        auto bytes = odd.GetRawTextureData();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const bool wide = UseWideDrawing(true);
    const std::vector<uint8_t> plain = draw(false);
    UseWideDrawing(true);
    if (!wide) GTEST_SKIP() << "this processor has no AVX2";
    EXPECT_EQ(draw(true), plain);
    // The fixture draws more than a few flat colours: shaded faces, texels and blends.
    std::set<std::array<uint8_t, 3>> colours;
    for (size_t i = 0; i + 2 < plain.size(); i += 3) colours.insert({plain[i], plain[i + 1], plain[i + 2]});
    EXPECT_GT(colours.size(), 20u);

    Texture::Destroy(&odd);
}

}  // namespace
}  // namespace retablo::testing
