// The interface as the picture draws it: each kind of element, in its rectangle, against
// the pixels it must leave.
#include "platform/engine/Screen.h"
#include "platform/engine/Timeline.h"
#include "platform/render/Png.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UI.h"
#include "tests/AssetFolders.h"

#include <functional>

namespace retablo::testing {
namespace {

constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};

// A canvas over a 100 x 100 screen and an element in a rectangle of it (lower left, size).
GameObject& Element(const std::string& name, Rect r, GameObject* parent = nullptr) {
    // Without a parent each call makes a canvas of its own, so two such elements lie on different
    // canvases. To share one, pass the first element's parent().
    GameObject* canvas = parent;
    if (!canvas) {
        canvas = &GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
    }
    GameObject& g = GameObject::Create(name, canvas);
    RectTransform& rt = g.AddComponent<RectTransform>();
    // With both anchors on the parent's lower left corner and the pivot on the element's own,
    // anchoredPosition is the lower left corner and sizeDelta the full size. For a child, the
    // rectangle is measured from its parent's corner.
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.anchoredPosition = {r.x, r.y};
    rt.sizeDelta = {r.width, r.height};
    return g;
}

// No sprite is set, so the image is drawn as its plain colour. The image is returned for tests
// that add one.
Image& Filled(GameObject& g, Color c) {
    Image& i = g.AddComponent<Image>();
    i.color = c;
    return i;
}

// An element whose pivot is at its centre, at (x, y), turned by degrees about the screen's
// axis.
GameObject& Turned(const std::string& name, glm::vec2 centre, glm::vec2 size, float degrees, GameObject* parent = nullptr) {
    GameObject& g = Element(name, {centre.x, centre.y, size.x, size.y}, parent);
    g.GetComponent<RectTransform>()->pivot = {0.5f, 0.5f};
    g.transform().SetLocalEulerAngles({0, 0, degrees});
    return g;
}

// A raw image of two pixels side by side: red on the left, green on the right.
RawImage& RedThenGreen(GameObject& g) {
    Texture2D& t = Texture2D::Create(2, 1, TextureFormat::RGB24);
    t.SetPixel(0, 0, {1, 0, 0, 1});
    t.SetPixel(1, 0, {0, 1, 0, 1});
    RawImage& raw = g.AddComponent<RawImage>();
    raw.texture = Ref<Texture>(t);
    return raw;
}

// A pixel to look at after drawing, counted from the lower left like the rectangles.
struct Probe {
    int x, y;
    Color expected;
};

// The build function runs once the screen has its size and before anything is drawn; the probes
// are read afterwards.
struct ElementCase {
    const char* name;
    std::function<void()> build;
    std::vector<Probe> probes;
};

// Channels within 2 of 255 of what is expected.
bool Near(const Color& a, const Color& b) {
    // The extra half step keeps a difference of exactly 2 from failing through float rounding.
    // Alpha is not compared, as the screen texture has none.
    auto close = [](float p, float q) { return std::abs(p - q) <= 2.5f / 255.f; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

const ElementCase kElements[] = {
    {"ImageFillsItsRectangle", [] { Filled(Element("I", {10, 20, 30, 10}), kRed); },
     {{12, 22, kRed}, {39, 29, kRed}, {9, 22, kBlack}, {12, 30, kBlack}}},
    {"ColourBlendsByItsAlpha", [] { Filled(Element("I", {0, 0, 50, 50}), {1, 1, 1, 0.5f}); },
     {{10, 10, {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}}}},
    {"DisabledButtonTakesTheDisabledTint",
     [] {
         GameObject& g = Element("B", {0, 0, 50, 50});
         Filled(g, {1, 1, 1, 1});
         g.AddComponent<Button>().interactable = false;
     },
     {{25, 25, {0.39f, 0.39f, 0.39f, 1}}}},
    {"HiddenObjectDrawsNothing",
     [] {
         GameObject& g = Element("I", {0, 0, 50, 50});
         Filled(g, kRed);
         g.SetActive(false);
     },
     {{25, 25, kBlack}}},
    {"ObjectWithoutRectangleDrawsNothingButItsChildrenDo",
     [] {
         GameObject& canvas = GameObject::Create("Canvas");
         canvas.AddComponent<Canvas>();
         GameObject& plain = GameObject::Create("Plain", &canvas);
         Filled(plain, kRed);
         Filled(Element("Child", {60, 60, 10, 10}, &plain), kGreen);
     },
     {{25, 25, kBlack}, {65, 65, kGreen}}},
    {"DisabledCanvasDrawsNothing",
     [] {
         GameObject& g = Element("I", {0, 0, 50, 50});
         Filled(g, kRed);
         g.parent()->GetComponent<Canvas>()->SetEnabled(false);
     },
     {{25, 25, kBlack}}},
    {"ChildrenDrawOverParentsAndLaterCanvasesOverEarlier",
     [] {
         // Made first, drawn last: the higher sorting order.
         GameObject& top = Element("T", {40, 40, 30, 30});
         Filled(top, {0, 0, 1, 1});
         top.parent()->GetComponent<Canvas>()->sortingOrder = 1;
         GameObject& parent = Element("P", {0, 0, 60, 60});
         Filled(parent, kRed);
         Filled(Element("C", {10, 10, 10, 10}, &parent), kGreen);
     },
     {{5, 5, kRed}, {15, 15, kGreen}, {55, 55, {0, 0, 1, 1}}}},
    {"AnchorsStretchWithTheParent",
     [] {
         GameObject& parent = Element("P", {20, 20, 60, 40});
         GameObject& c = GameObject::Create("C", &parent);
         RectTransform& r = c.AddComponent<RectTransform>();
         r.anchorMin = {0.5f, 0};
         r.anchorMax = {1, 1};
         r.sizeDelta = {0, 0};
         Filled(c, kRed);
     },
     {{52, 30, kRed}, {79, 59, kRed}, {48, 30, kBlack}, {81, 30, kBlack}}},
    {"MovedTransformPutsThePivotWhereItWasMoved",
     [] {
         GameObject& g = Element("I", {0, 0, 10, 10});
         g.GetComponent<RectTransform>()->pivot = {0.5f, 0.5f};
         g.transform().SetLocalPosition({70, 30, 0});
         Filled(g, kRed);
     },
     {{70, 30, kRed}, {5, 5, kBlack}}},
    {"ScrollRectClipsItsContent",
     [] {
         GameObject& view = Element("V", {0, 0, 50, 50});
         view.AddComponent<ScrollRect>();
         Filled(Element("C", {30, 30, 60, 10}, &view), kRed);
     },
     {{40, 35, kRed}, {60, 35, kBlack}}},
    {"SliderFillsUpToItsValue",
     [] {
         GameObject& g = Element("S", {0, 40, 100, 20});
         Slider& s = g.AddComponent<Slider>();
         s.SetValueWithoutNotify(0.25f);
     },
     {{14, 50, {0.2f, 0.5f, 0.9f, 1}}, {60, 50, {0.82f, 0.84f, 0.87f, 1}}}},
    {"ScrollbarHandleSitsAtItsValue",
     [] {
         GameObject& g = Element("S", {0, 40, 100, 10});
         Scrollbar& s = g.AddComponent<Scrollbar>();
         s.size = 0.2f;
         s.SetValueWithoutNotify(1);
     },
     {{90, 45, {0.2f, 0.5f, 0.9f, 1}}, {30, 45, {0.82f, 0.84f, 0.87f, 1}}}},
    {"ToggleShowsWhetherItIsOn",
     [] {
         GameObject& off = Element("Off", {0, 0, 40, 40});
         off.AddComponent<Toggle>();
         Element("On", {50, 0, 40, 40}, off.parent()).AddComponent<Toggle>().SetIsOnWithoutNotify(true);
     },
     {{20, 20, {1, 1, 1, 1}}, {70, 20, {1, 1, 1, 1}}, {55, 20, {0.2f, 0.5f, 0.9f, 1}}, {5, 20, {0.55f, 0.58f, 0.62f, 1}}}},
    // A tall bar turned a quarter about its centre lies across.
    {"RotationTurnsAnImageAboutItsPivot", [] { Filled(Turned("I", {50, 50}, {20, 80}, 90), kRed); },
     {{15, 50, kRed}, {85, 50, kRed}, {50, 15, kBlack}, {50, 85, kBlack}}},
    // What it draws turns with it: half a turn puts green on the left.
    {"RotationTurnsAPicture", [] { RedThenGreen(Turned("R", {50, 50}, {80, 40}, 180)); },
     {{20, 50, kGreen}, {80, 50, kRed}}},
    // A child in its parent's upper left corner goes round with the parent to its lower left;
    // a child turned back as far stands as it would unturned, in the parent's turned place.
    {"ParentsRotationTurnsItsChildren",
     [] {
         GameObject& parent = Turned("P", {50, 50}, {40, 40}, 90);
         Filled(Element("C", {0, 30, 10, 10}, &parent), kGreen);
         RedThenGreen(Turned("Back", {35, 5}, {10, 6}, -90, &parent));
     },
     {{35, 35, kGreen}, {35, 65, kBlack}, {60, 65, kRed}, {69, 65, kGreen}}},
    {"TurnedAnEighthItsCornersMove",
     [] { Filled(Turned("I", {50, 50}, {40, 40}, 45), kRed); },
     {{50, 74, kRed}, {50, 26, kRed}, {25, 50, kRed}, {32, 32, kBlack}, {68, 68, kBlack}}},
    // Turned about an axis in the screen's plane until it is seen edge on.
    {"SeenEdgeOnDrawsNothing",
     [] {
         GameObject& g = Element("I", {0, 0, 100, 100});
         g.transform().SetLocalEulerAngles({0, 90, 0});
         Filled(g, kRed);
     },
     {{50, 50, kBlack}, {10, 10, kBlack}}},
    // A scroll view clips what a turned child draws to its own upright rectangle.
    {"TurnedChildIsClippedByItsScrollView",
     [] {
         GameObject& view = Element("V", {0, 0, 50, 100});
         view.AddComponent<ScrollRect>();
         Filled(Turned("C", {50, 50}, {10, 80}, 90, &view), kRed);
     },
     {{45, 50, kRed}, {55, 50, kBlack}}},
    // A read-out's band: behind a text while it has one (a space draws no ink over it).
    {"TextsBackdropShowsOnlyWhileThereIsText",
     [] {
         GameObject& empty = Element("Empty", {0, 0, 40, 40});
         empty.AddComponent<Text>().backdrop = kRed;
         Text& some = Element("Some", {50, 0, 40, 40}, empty.parent()).AddComponent<Text>();
         some.backdrop = kGreen;
         some.text = " ";
     },
     {{20, 20, kBlack}, {70, 20, kGreen}}},
    {"DisabledSliderDrawsNothing",
     [] {
         GameObject& g = Element("S", {0, 40, 100, 20});
         g.AddComponent<Slider>().SetEnabled(false);
     },
     {{50, 50, kBlack}}},
};

// Runs the table above, one test for each element.
class InterfaceElements : public EngineTest, public ::testing::WithParamInterface<ElementCase> {};

TEST_P(InterfaceElements, LeaveTheirPixels) {
    // The size is set before the build so that canvases are laid out on it, and it equals the
    // texture's, so a probe's numbers are both screen units and pixels.
    Screen::SetSize(100, 100);
    GetParam().build();
    Texture2D& screen = Texture2D::Create(100, 100, TextureFormat::RGB24);
    DrawInterface(screen);
    for (const Probe& p : GetParam().probes) {
        // Names the pixel in a failure, as one case checks several.
        SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.y);
        const Color got = screen.GetPixel(p.x, p.y);
        EXPECT_TRUE(Near(got, p.expected)) << got.r << " " << got.g << " " << got.b;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InterfaceElements, ::testing::ValuesIn(kElements),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels of ink (not black) in a column range of the screen.
int InkIn(const Texture& t, int x0, int x1) {
    int n = 0;
    // The range is half open: 70 to 100 means columns 70 to 99, over the full height. Looking at
    // red alone is enough for white text, and the threshold leaves out the faintest edges of the
    // letters.
    for (int y = 0; y < t.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (t.GetPixel(x, y).r > 0.3f) ++n;
    return n;
}

// Text is drawn in its rectangle, where its alignment puts it, wrapped to its width.
TEST_F(EngineTest, TextSitsWhereItsAlignmentSaysAndWrapsToItsWidth) {
    Screen::SetSize(100, 100);
    Text& right = Element("T", {0, 50, 100, 50}).AddComponent<Text>();
    right.text = "Hi";
    right.fontSize = 20;
    right.color = {1, 1, 1, 1};
    right.alignment = TextAnchor::UpperRight;
    Texture2D& screen = Texture2D::Create(100, 100, TextureFormat::RGB24);
    DrawInterface(screen);
    // Two letters at size 20 are far narrower than the rectangle, so with right alignment all
    // their ink lies in the last columns and none before column 60.
    EXPECT_GT(InkIn(screen, 70, 100), 20);
    EXPECT_EQ(InkIn(screen, 0, 60), 0);

    right.alignment = TextAnchor::UpperLeft;
    right.text = "one two three four five six";
    // The layout is asked directly, without drawing: 100 is the width to keep to and the last
    // argument switches wrapping on.
    const auto lines = LayOutText(right.text, right.fontSize, 100, true);
    EXPECT_GT(lines.size(), 1u);
    for (auto& l : lines) EXPECT_LE(l.width, 100);
    // The same text without wrapping stays on one line, so the breaks above came from the width.
    EXPECT_EQ(LayOutText(right.text, right.fontSize, 100, false).size(), 1u);
}

// Pixels of ink in a row range of the screen.
int InkInRows(const Texture& t, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < t.width(); ++x)
            if (t.GetPixel(x, y).r > 0.3f) ++n;
    return n;
}

// A line of text turned a quarter runs up the screen, in a column about its pivot.
TEST_F(EngineTest, TurnedTextRunsAsItsRectangleIsTurned) {
    Screen::SetSize(100, 100);
    GameObject& g = Turned("T", {50, 50}, {90, 20}, 90);
    Text& text = g.AddComponent<Text>();
    text.text = "HHHHHHH";
    text.fontSize = 14;
    text.color = {1, 1, 1, 1};
    text.alignment = TextAnchor::MiddleCenter;
    Texture2D& screen = Texture2D::Create(100, 100, TextureFormat::RGB24);
    DrawInterface(screen);
    EXPECT_EQ(InkIn(screen, 0, 38) + InkIn(screen, 62, 100), 0);
    // Both ends of the line, far apart up the column.
    EXPECT_GT(InkInRows(screen, 15, 35), 20);
    EXPECT_GT(InkInRows(screen, 65, 85), 20);
}

TEST_F(EngineTest, APopupShowsForItsSecondsAfterTheOneBefore) {
    Screen::SetSize(120, 200);
    Texture2D& screen = Texture2D::Create(120, 200, TextureFormat::RGB24);
    // Blanks the texture before each drawing, because DrawInterface draws over what is there.
    // Otherwise a popup from an earlier call would still be seen after it had ended.
    auto drawn = [&] {
        auto raw = screen.GetRawTextureData();
        std::fill(raw.begin(), raw.end(), 0);
        DrawInterface(screen);
        return screen.GetPixel(60, 34);  // inside the popup's box
    };
    // Both are queued at once for one second each, so the first has the time from 0 to 1 s and the
    // second from 1 to 2 s. If they ran side by side, nothing would show at 1.5 s.
    PopupMessages::Enqueue("First", 1);
    PopupMessages::Enqueue("Second", 1);
    EXPECT_FALSE(Near(drawn(), kBlack));
    Frames(90);  // 1.5 s: the second shows
    EXPECT_FALSE(Near(drawn(), kBlack));
    Frames(60);  // 2.5 s: both are over
    EXPECT_TRUE(Near(drawn(), kBlack));
}

using InterfaceArt = AssetFoldersTest;

// The bytes of a PNG file of one colour, made with the app's own encoder and returned as a string
// so that WriteFile can take them and the cases can damage them.
std::string Png(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // The width is widened before multiplying, so the product is worked out in size_t. Three bytes
    // a pixel, with no alpha.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < px.size(); i += 3) px[i] = r, px[i + 1] = g, px[i + 2] = b;
    auto bytes = EncodePng(px, w, h, 3);
    return {bytes.begin(), bytes.end()};
}

// A sprite is its picture in the assets folder; a missing, damaged or hostile one is said
// once, naming the file, and drawn as its plain colour.
TEST_F(InterfaceArt, SpritesComeFromTheAssetsAndBadOnesAreReportedOnce) {
    Screen::SetSize(100, 100);
    WriteFile(assets + "/Sprites/Green.png", Png(4, 4, 0, 255, 0));
    // Forty bytes keep the 8-byte signature and the 25-byte header chunk and break off inside the
    // next chunk, so the size can be read but the pixels can't.
    WriteFile(assets + "/Sprites/Damaged.png", Png(4, 4, 0, 255, 0).substr(0, 40));
    // A header claiming 100000 x 100000 pixels: refused before anything is decoded.
    std::string bomb = Png(1, 1, 0, 0, 0);
    // In a PNG the width starts at byte 16 and the height at byte 20, four bytes each with the
    // highest first; 00 01 86 a0 is 100000. The length 4 is given because the text starts with a
    // zero byte, which would otherwise end it at once.
    for (int at : {16, 20}) bomb.replace(static_cast<size_t>(at), 4, std::string("\x00\x01\x86\xa0", 4));
    WriteFile(assets + "/Sprites/Bomb.png", bomb);
    // The link leads to a good picture in the same folder, yet the case expects a refusal: being a
    // link is enough.
    fs::create_symlink(assets + "/Sprites/Green.png", assets + "/Sprites/Link.png");
    // A null message means that the sprite is drawn and nothing is reported.
    struct Case {
        const char* sprite;
        Color drawn;
        const char* says;
    };
    // The image's colour tints its sprite; without one, it is the colour alone.
    constexpr Color kYellow{1, 1, 0, 1};
    // Yellow times the green picture is green, as the picture has no red to keep. So green shows
    // that the sprite was used and yellow that only the colour was. Names are given without folder
    // or ending: "Green" stands for Sprites/Green.png.
    const Case cases[] = {{"Green", kGreen, nullptr},
                          {"Missing", kYellow, "Sprites/Missing.png: no such file"},
                          {"Damaged", kYellow, "Sprites/Damaged.png"},
                          {"Bomb", kYellow, "100000 x 100000 pixels"},
                          {"Link", kYellow, "Sprites/Link.png"},
                          {"../Sprites/Green", kYellow, "leaves the assets folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        // The cases share one test body, so each starts from a reset engine and then sets up the
        // log, the folders and the screen size again.
        Engine::Reset();
        Timeline::CaptureLog();
        UseFolders();
        Screen::SetSize(100, 100);
        Image& image = Filled(Element("I", {0, 0, 100, 100}), kYellow);
        image.sprite = Ref<Sprite>(Resources::Make<Sprite>(c.sprite));
        Texture2D& screen = Texture2D::Create(100, 100, TextureFormat::RGB24);
        // Cleared just before drawing, so that only warnings from the two drawings are counted.
        Timeline::Clear();
        DrawInterface(screen);
        // The second drawing meets the same bad sprite and must add no second warning.
        DrawInterface(screen);
        EXPECT_TRUE(Near(screen.GetPixel(50, 50), c.drawn));
        std::vector<TimelineEvent> warnings = Events(TimelineKind::Warning);
        if (!c.says) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        // Stops the test if the count is wrong, because the next line reads the first entry.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find(c.says), std::string::npos) << warnings[0].text;
    }
}

// A sprite's picture is read again after a reset, and drawn whole once no longer clipped.
TEST_F(InterfaceArt, SpritesAreDrawnAsTheyAreNowWhereverTheyWereDrawnBefore) {
    auto draw = [&](const std::string& colour, bool clipped) {
        Engine::Reset();
        UseFolders();
        Screen::SetSize(100, 100);
        WriteFile(assets + "/Sprites/Swatch.png", colour == "red" ? Png(4, 4, 255, 0, 0) : Png(4, 4, 0, 255, 0));
        GameObject& view = Element("View", {0, 0, clipped ? 50.f : 100.f, 100});
        view.AddComponent<ScrollRect>();
        Filled(Element("I", {0, 0, 100, 100}, &view), {1, 1, 1, 1}).sprite = Ref<Sprite>(Resources::Make<Sprite>("Swatch"));
        Texture2D& screen = Texture2D::Create(100, 100, TextureFormat::RGB24);
        DrawInterface(screen);
        return std::pair{screen.GetPixel(25, 50), screen.GetPixel(75, 50)};
    };
    auto [left, right] = draw("red", true);
    EXPECT_TRUE(Near(left, kRed));
    EXPECT_TRUE(Near(right, kBlack));
    std::tie(left, right) = draw("green", false);
    EXPECT_TRUE(Near(left, kGreen));
    EXPECT_TRUE(Near(right, kGreen));
}

// Without a font, texts are not drawn; the rest of the picture is, and that is said once.
TEST_F(InterfaceArt, AMissingOrDamagedFontIsReportedOnceAndThePictureGoesOn) {
    // The round with no font file comes first, since the damaged file written in the second stays
    // in the assets folder.
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        Engine::Reset();
        Timeline::CaptureLog();
        UseFolders();
        // The two rounds reach the font differently: a bad file in the assets folder, or
        // RETABLO_FONT naming a path where nothing is. The variable belongs to the whole process,
        // so it is removed right after drawing; if it stayed, the second round would look there
        // too.
        if (damaged) WriteFile(assets + "/Fonts/DejaVuSans.ttf", "not a font at all");
        else ::setenv("RETABLO_FONT", (root + "/no-such-font.ttf").c_str(), 1);
        Screen::SetSize(100, 100);
        GameObject& g = Element("B", {0, 0, 100, 100});
        Filled(g, {1, 1, 1, 1});
        // The caption gives the drawing a text that needs the font; without one there might be
        // nothing to report.
        g.AddComponent<Button>().caption = "Open";
        Texture2D& screen = Texture2D::Create(100, 100, TextureFormat::RGB24);
        Timeline::Clear();
        DrawInterface(screen);
        DrawInterface(screen);
        ::unsetenv("RETABLO_FONT");
        // The button's white image must be there at its centre, where the missing caption leaves
        // no ink.
        EXPECT_TRUE(Near(screen.GetPixel(50, 50), {1, 1, 1, 1}));
        auto warnings = Events(TimelineKind::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        // The warning must name the file that was tried, which differs between the rounds, and
        // also say what the user loses.
        EXPECT_NE(warnings[0].text.find(damaged ? "Fonts/DejaVuSans.ttf" : "no-such-font.ttf"), std::string::npos);
        EXPECT_NE(warnings[0].text.find("texts are not drawn"), std::string::npos);
    }
}

}  // namespace
}  // namespace retablo::testing
