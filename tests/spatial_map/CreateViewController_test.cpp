// The create view over a real session: the save button's threshold, the naming popup, the
// snapshot's ownership, the upload's animated label, failure and retry.
#include "spatial_map/CreateViewController.h"

#include "platform/ar/CloudMaps.h"
#include "platform/ar/World.h"
#include "platform/render/Graphics.h"
#include "platform/render/Png.h"
#include "spatial_map/MapSession.h"
#include "spatial_map/OneShot.h"
#include "tests/spatial_map/MapViewsFixture.h"

#include <gmock/gmock.h>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using ::testing::ElementsAre;

// Runs the create view on a world of made-up feature points, from scanning through the naming
// popup to an upload, and checks the outcome in the widgets and in the hosted maps' folder.
// OpenCreateView comes before the other helpers that reach into the view, and SaveAndName takes it
// on to the popup with its picture ready. Presses and text changes act at once, while the capture,
// the popup's growth and the upload move only as Frames runs, so the frame counts between steps
// are part of what is tested.
class CreateView : public MapViews {
protected:
    // An empty world with `points` feature points straight ahead of the phone.
    void OpenCreateView(int points) {
        // The world outlives one opening of the view: without the clearing, a test that opens it
        // with 20 points and then 21 would have 41.
        World::Current().Clear();
        // The points lie 5 cm apart on a line from x = -0.5, so each has its own place: 21 of them
        // end at 0.5, 30 at 0.95.
        for (int i = 0; i < points; ++i)
            World::Current().points.push_back({-0.5f + 0.05f * static_cast<float>(i), 1.5f, 2});
        Open();
        Click("Canvas/MainView/Create");
        // The session needs frames to take the points into its map; the button's threshold can be
        // checked only after that.
        Frames(3);
    }
    static Button& SaveMap() { return ButtonNamed("Canvas/CreateView/SaveMap"); }
    static Button& OK() { return ButtonNamed("Canvas/CreateView/UploadPopup/UploadOK"); }
    static std::string OKText() { return FindByPath("Canvas/CreateView/UploadPopup/UploadOK/Text")->GetComponent<Text>()->text; }
    static std::string Status() { return Create().SaveStatus->text; }
    static std::vector<CloudMapService::Entry> Hosted() { return CloudMapService::List(CloudMapService::folder()); }
    // Saves, and runs until the snapshot has arrived.
    static void SaveAndName() {
        SaveMap().Press();
        // The picture comes with the first rendered frame after the press; the second frame is a
        // margin.
        Frames(2);
    }
};

TEST_F(CreateView, TheSaveButtonWantsMoreThanTwentyPointsOrTheEditor) {
    // The two counts on either side of the limit: 20 must leave the button off, 21 must turn it
    // on.
    for (int points : {20, 21}) {
        SCOPED_TRACE(points);
        OpenCreateView(points);
        // Every point must have reached the map, or a disabled button could merely mean that some
        // were missed.
        EXPECT_EQ(Manager().mapFrameFilter()->LocalizedMap()->PointCloud().size(), static_cast<size_t>(points));
        EXPECT_EQ(SaveMap().interactable, points > 20);
    }
    // With no points at all, only the platform can be what enables the button.
    Application::SetPlatform(RuntimePlatform::Editor);
    OpenCreateView(0);
    EXPECT_TRUE(SaveMap().interactable);
}

TEST_F(CreateView, SaveStopsTheWorkerNamesTheMapFromTheClockAndGrowsThePopupOpen) {
    // A fixed clock makes the proposed name predictable: month, day, hour and minute are padded to
    // two digits and the 42 seconds are dropped.
    Application::SetClock({2026, 3, 7, 9, 5, 42});
    OpenCreateView(30);
    GameObject& popup = *Create().UploadPopup;
    EXPECT_FALSE(popup.activeSelf());
    // No frame runs before the checks below, so the press itself must do all of this.
    SaveMap().Press();
    EXPECT_FALSE(SaveMap().gameObject().activeSelf());
    EXPECT_FALSE(ButtonNamed("Canvas/CreateView/Tips").gameObject().activeSelf());
    EXPECT_FALSE(Manager().mapFrameFilter()->enabled());
    EXPECT_EQ(Create().mapName(), "Map_2026-03-07_0905");
    EXPECT_EQ(Create().MapNameInput->text(), "Map_2026-03-07_0905");
    EXPECT_TRUE(popup.activeSelf());
    // 6 a second from zero, the first step at once: full size after 1/6 s, never beyond
    Frames(5);
    // At 60 frames a second a step is 0.1: the one at once and five more make 0.6. The next five
    // would reach 1.1, so the exact comparison below holds only if the scale is capped.
    EXPECT_NEAR(popup.transform().localScale().x, 0.6f, 0.01f);
    Frames(5);
    EXPECT_EQ(popup.transform().localScale(), glm::vec3(1, 1, 1));

    // Cancel goes back to scanning with the worker on again.
    Click("Canvas/CreateView/UploadPopup/UploadCancel");
    EXPECT_FALSE(popup.activeSelf());
    EXPECT_TRUE(Manager().mapFrameFilter()->enabled());
    EXPECT_TRUE(SaveMap().gameObject().activeSelf());
}

TEST_F(CreateView, ASnapshotReplacesAndDestroysTheLastAndTheViewDestroysItsOwn) {
    OpenCreateView(30);
    SaveMap().Press();
    EXPECT_EQ(Create().capturedImage(), nullptr);  // after the next rendered frame
    Frames(1);
    Texture2D* first = Create().capturedImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), Screen::width());
    EXPECT_EQ(first->height(), Screen::height());
    EXPECT_EQ(first->format(), TextureFormat::RGB24);
    EXPECT_EQ(Create().PreviewImage->texture.get(), first);
    // The capturing component takes itself off the camera once it has delivered, so snapshots
    // don't pile up components.
    EXPECT_EQ(Camera::main()->GetComponent<OneShot>(), nullptr);
    // A Ref turns false when its texture is destroyed, which the bare pointer could not tell.
    Ref<Texture> old(first);
    // Counted while the first picture is alive: the same count after the second snapshot means one
    // came and one went.
    const int before = Texture::liveCount();

    Click("Canvas/CreateView/UploadPopup/Snapshot");
    Frames(1);
    EXPECT_FALSE(old);
    ASSERT_NE(Create().capturedImage(), nullptr);
    EXPECT_EQ(Texture::liveCount(), before);

    Ref<Texture> last(Create().capturedImage());
    // Leaving the scene destroys the view, and its last picture must go with it.
    ASSERT_TRUE(Engine::Instance().LoadSceneNow("AllSamplesLauncher"));
    EXPECT_FALSE(last);
}

TEST_F(CreateView, AnEmptyNameDisablesOKAndTheSwitchDecidesThePreview) {
    OpenCreateView(30);
    SaveAndName();
    Create().MapNameInput->SetText("");
    EXPECT_FALSE(OK().interactable);
    Create().MapNameInput->SetText("K");
    EXPECT_TRUE(OK().interactable);
    EXPECT_EQ(Create().mapName(), "K");

    Create().PreviewToggle->SetIsOn(false);
    EXPECT_FALSE(Create().withPreview());
    EXPECT_FALSE(Create().PreviewImageBorder->gameObject().activeSelf());
    EXPECT_FALSE(Create().InfoWithPreview->activeSelf());
    EXPECT_TRUE(Create().InfoWithoutPreview->activeSelf());
    // the picture flips the switch back
    Click("Canvas/CreateView/UploadPopup/PreviewImage");
    EXPECT_TRUE(Create().PreviewToggle->isOn());
    EXPECT_TRUE(Create().PreviewImageBorder->gameObject().activeSelf());
    // Off again, because the click on the picture has just turned it on and the upload would carry
    // a preview.
    Create().PreviewToggle->SetIsOn(false);

    // A tenth of a second is 6 frames; the 12 run below leave room for the view to handle the
    // result.
    CloudMapService::SetDelay(0.1);
    OK().Press();
    Frames(12);
    ASSERT_EQ(Hosted().size(), 1u);
    EXPECT_EQ(Hosted()[0].info.Name, "K");
    EXPECT_FALSE(Hosted()[0].preview);
}

TEST_F(CreateView, TheUploadedPreviewIsThePictureOfTheSnapshot) {
    OpenCreateView(30);
    SaveAndName();
    // A copy of its own, taken before any upload, so nothing done to the texture later can change
    // what is expected.
    std::vector<uint8_t> expected(Create().capturedImage()->GetRawTextureData().begin(),
                                  Create().capturedImage()->GetRawTextureData().end());
    auto picture = [] {
        const std::span<const uint8_t> bytes = std::as_const(*Create().capturedImage()).GetRawTextureData();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    // The first upload fails as it is sent: the picture keeps its pixels, and goes with the
    // retry.
    CloudMapService::RaiseOnNextUpload("offline");
    OK().Press();
    Frames(1);
    ASSERT_EQ(OKText(), "Retry");
    EXPECT_TRUE(picture() == expected);
    CloudMapService::SetDelay(0.1);
    OK().Press();
    EXPECT_TRUE(picture() == expected) << "the picture is whole after the upload is sent";
    Frames(12);
    // Exactly one map: the attempt that failed must have left nothing behind.
    ASSERT_EQ(Hosted().size(), 1u);
    HostedMap map;
    std::string why;
    ASSERT_TRUE(CloudMapService::Read(CloudMapService::folder(), Hosted()[0].info.ID, map, why)) << why;
    PngImage png;
    ASSERT_TRUE(DecodePng({reinterpret_cast<const uint8_t*>(map.preview.data()), map.preview.size()}, png, why)) << why;
    EXPECT_EQ(png.width, Screen::width());
    EXPECT_EQ(png.height, Screen::height());
    // PNG loses nothing and the snapshot has three bytes a pixel, so the decoded picture must
    // match byte for byte, rows in the same order.
    EXPECT_TRUE(png.pixels == expected);
    // success: back to the list, which shows the new map, with the session gone
    EXPECT_FALSE(Create().gameObject().activeSelf());
    EXPECT_TRUE(Main().gameObject().activeSelf());
    Frames(2);
    ASSERT_EQ(Grid().CellCount(), 1);
    EXPECT_EQ(Grid().Cells()[0]->text()->text, Create().mapName());
    EXPECT_EQ(Manager().sessionObject(), nullptr);
}

TEST_F(CreateView, TheLabelCountsDotsEachSecondAndAFailureOffersRetryWithTheCurrentChoices) {
    OpenCreateView(30);
    SaveAndName();
    // Long enough for the dots to wrap: one, two and three dots in the first three seconds, then
    // one again until 3.5.
    CloudMapService::SetDelay(3.5);
    CloudMapService::RejectNextUpload("quota");
    OK().Press();
    // Name and preview are locked while the upload runs, so they can't drift from what was sent.
    EXPECT_FALSE(OK().interactable);
    EXPECT_FALSE(Create().PreviewToggle->interactable);
    EXPECT_FALSE(Create().MapNameInput->interactable);
    std::vector<std::string> seen;
    while (Create().session()->IsSaving()) {
        // Only changes are kept, so the frames that repeat a label add nothing and the list shows
        // the order of the labels.
        if (seen.empty() || seen.back() != Status()) seen.push_back(Status());
        Frames(1);
    }
    EXPECT_THAT(seen, ElementsAre("Upload and Generate Map.", "Upload and Generate Map..", "Upload and Generate Map...",
                                  "Upload and Generate Map."));
    // the frame the upload ended in has run; the next shows the failure
    Frames(1);
    EXPECT_EQ(Status(), "Upload and Generate Map");
    EXPECT_EQ(OKText(), "Retry");
    EXPECT_TRUE(OK().interactable);
    EXPECT_TRUE(Create().gameObject().activeSelf());
    // A failure stays in the popup: unlike Cancel, it does not resume scanning.
    EXPECT_FALSE(Manager().mapFrameFilter()->enabled());
    EXPECT_THAT(PopupTexts(), ElementsAre("Fail to generate Map\n error: quota"));

    // Changed after the failure, so the hosted map shows whether the retry reads the choices anew
    // or repeats the first request.
    Create().MapNameInput->SetText("Second try");
    Create().PreviewToggle->SetIsOn(false);
    CloudMapService::SetDelay(0.1);
    OK().Press();
    Frames(12);
    ASSERT_EQ(Hosted().size(), 1u);
    EXPECT_EQ(Hosted()[0].info.Name, "Second try");
    EXPECT_FALSE(Hosted()[0].preview);
    EXPECT_TRUE(Main().gameObject().activeSelf());

    // the next showing of the view says OK again
    Click("Canvas/MainView/Create");
    EXPECT_EQ(OKText(), "OK");
}

TEST_F(CreateView, OneShotCapturesOneFrameMirroredWhileTheScreenShowsItAsItIs) {
    OpenCreateView(0);
    int calls = 0;
    Texture2D* picture = nullptr;
    OneShot& shot = Camera::main()->gameObject().AddComponent<OneShot>();
    shot.Shot(true, {});
    EXPECT_FALSE(shot.capturing());  // no callback, nothing armed
    // The callback keeps the picture's address, and with it the duty to destroy it at the end of
    // the test.
    shot.Snapshot([&](Texture2D& t) {
        ++calls;
        picture = &t;
    });
    Frames(1);
    ASSERT_EQ(calls, 1);
    const RenderTexture& screen = Graphics::screen();
    // Mirrored left to right only: column 0 of the screen is the picture's last column, column 100
    // the one 100 before it, in the same row.
    for (int x : {0, 100, 700}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(picture->GetPixel(Screen::width() - 1 - x, 900), screen.GetPixel(x, 900));
    }
    // More frames would raise the count if the capture were still armed.
    Frames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Camera::main()->GetComponent<OneShot>(), nullptr);
    Texture::Destroy(picture);
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
