// The prop dragger and the edit view over a real map session: creation by drag and drop,
// selection, the two move modes, delete, the video switch, and saving local placements.
#include "tests/spatial_map/PropToolsFixture.h"

#include "platform/engine/Input.h"
#include "tests/CaseName.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Plays the prop tools with simulated touches and mouse actions over a map session and checks the
// three places a prop shows up: the scene, the session's list of props and the stored description.
// A prop starts as the dragger's candidate, is listed under the map when released over it, and is
// then the selection, which carries the single shared outline and receives the touch gestures.
// Saving turns the listed props into placements local to the map. Destroyed objects go with a
// frame, so tests hold a Ref and run one before they check that a prop is gone.
MATCHER_P(Near, expected, "") { return glm::distance(arg, expected) < 1e-4f; }

// Gathers the messages shown so far, in order, with their durations. The list keeps growing during
// a test, so tests that show several compare its size before and after a save.
std::vector<std::pair<std::string, double>> Popups() {
    std::vector<std::pair<std::string, double>> out;
    for (auto& e : Timeline::Seen())
        if (e.kind == TimelineKind::Popup) out.emplace_back(e.text, e.seconds);
    return out;
}

struct Discard {
    const char* name;
    std::vector<std::pair<glm::vec2, bool>> path;  // points and whether they are on the interface
    bool localized;
};

class DraggerDiscards : public PropTools, public ::testing::WithParamInterface<Discard> {};

TEST_P(DraggerDiscards, TheCandidateUnlessItIsShownOverTheMapAtRelease) {
    if (GetParam().localized) OpenLocalized();
    else Open();
    int created = 0;
    dragger->CreateObject.Add([&](GameObject*) { ++created; });
    // An empty path means the finger is lifted where it went down, on the palette.
    EXPECT_FALSE(Drag(0, GetParam().path));  // destroyed with the release's frame
    EXPECT_EQ(created, 0);
    EXPECT_FALSE(dragger->candidate);
    EXPECT_FALSE(dragger->selection);
    EXPECT_FALSE(dragger->dummy->gameObject().activeSelf());
    EXPECT_TRUE(freeMove->activeSelf());
    EXPECT_EQ(Cell(0).Icon->color, (Color{1, 1, 1, 1}));
    EXPECT_THAT(Data().Props, IsEmpty());
}

// The last case is a drop that would be kept on a localized map, so only the missing localization
// can be what discards it.
INSTANTIATE_TEST_SUITE_P(
    Releases, DraggerDiscards,
    ::testing::Values(Discard{"on the palette", {}, true},
                      Discard{"onto the map and back onto the palette", {{kMapA, false}, {kPalette, true}}, true},
                      Discard{"where the map has no point", {{kOffMap, false}}, true},
                      Discard{"over the map before it is localized", {{kMapA, false}}, false}),
    retablo::testing::ByName{});

TEST_F(PropTools, AKeptPropStandsOnTheMapPointNamedAsItsKindReportedAndOutlined) {
    OpenLocalized();
    std::vector<GameObject*> reported;
    dragger->CreateObject.Add([&](GameObject* p) {
        reported.push_back(p);
        EXPECT_FALSE(dragger->selection);  // reported before it is selected
    });
    // Pressing a palette cell begins a creation: its icon is dimmed and the free-move switch
    // hidden until the release, and both must come back however the creation ends.
    Cell(0).OnPointerDown({});
    EXPECT_EQ(Cell(0).Icon->color, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FALSE(freeMove->activeSelf());
    Down(kPalette, true);
    GameObject* prop = dragger->candidate.get();
    ASSERT_NE(prop, nullptr);
    // While the finger is on the palette, the flat icon stands in for the prop, which exists but
    // stays inactive. Over the map the two swap.
    EXPECT_TRUE(dragger->dummy->gameObject().activeSelf());
    EXPECT_FALSE(prop->activeSelf());
    EXPECT_EQ(dragger->dummy->sprite, collection->Templets[0].Icon);
    EXPECT_EQ(dragger->rectTransform->sizeDelta, Cell(0).GetComponent<RectTransform>()->sizeDelta);
    Move(kMapA);
    EXPECT_FALSE(dragger->dummy->gameObject().activeSelf());
    EXPECT_TRUE(prop->activeSelf());
    Move(kOffMap);  // stays at its last map point
    EXPECT_TRUE(prop->activeSelf());
    Cell(0).OnPointerUp({});
    Lift(kOffMap);

    ASSERT_THAT(reported, ElementsAre(prop));
    EXPECT_EQ(prop->name(), "Cube");
    // The finger was lifted off the map, yet the prop stands 0.2 above the point for kMapA, the
    // last place where the map was hit.
    EXPECT_THAT(prop->transform().position(), Near(MapPoint(kMapA) + glm::vec3(0, 0.2f, 0)));
    // Being a child of the map's controller makes the prop follow the map and gives it the local
    // pose that is saved.
    EXPECT_EQ(prop->transform().parent(), &Data().Controller->gameObject().transform());
    EXPECT_THAT(Data().Props, ElementsAre(Ref<GameObject>(prop)));
    EXPECT_EQ(dragger->selection.get(), prop);
    GameObject& outline = *dragger->OutlineTemplate;
    EXPECT_TRUE(outline.activeSelf());
    // The outline hangs from the object that carries the mesh, here the child Body. With the same
    // mesh, no offset and a scale of 1 it covers that mesh exactly.
    EXPECT_EQ(outline.parent(), FindFirst("Body", [&](GameObject& g) { return g.parent() == prop; }));
    EXPECT_EQ(outline.GetComponent<MeshFilter>()->mesh(), &Mesh::Cube());
    EXPECT_EQ(outline.transform().localPosition(), glm::vec3(0));
    EXPECT_EQ(outline.transform().localScale(), glm::vec3(1));
    EXPECT_TRUE(touch->isOn());
    EXPECT_EQ(touch->target.get(), prop);
    EXPECT_TRUE(touch->oneFingerDrag && touch->twoFingerDrag && touch->twoFingerScale && touch->twoFingerRotate);
    EXPECT_TRUE(freeMove->activeSelf());
}

TEST_F(PropTools, ATapSelectsByRayAndTheMoveModeDecidesWhetherTheMapMovesTheSelection) {
    OpenLocalized();
    GameObject& prop = Place(0, kMapA);
    dragger->StopEdit();
    EXPECT_FALSE(dragger->OutlineTemplate->activeSelf());
    // The outline is a single object that moves from prop to prop, so ending an edit must take it
    // off the prop as well as hide it.
    EXPECT_EQ(dragger->OutlineTemplate->parent(), nullptr);
    EXPECT_FALSE(touch->isOn());

    Down(kOnPropA);  // a tap on the prop
    Lift(kOnPropA);
    EXPECT_EQ(dragger->selection.get(), &prop);
    const glm::vec3 at = prop.transform().position();
    Down(kMapB);  // free move: the finger goes to the gestures, not the map
    Lift(kMapB);
    EXPECT_EQ(prop.transform().position(), at);
    EXPECT_EQ(dragger->selection.get(), &prop);  // a tap on no prop keeps the selection

    dragger->SetFreeMove(false);
    // With free move off the map decides the position, so both drag gestures are turned off; they
    // would pull the prop away from it. Scaling and rotating do not conflict and stay on.
    EXPECT_FALSE(touch->oneFingerDrag || touch->twoFingerDrag);
    EXPECT_TRUE(touch->twoFingerScale && touch->twoFingerRotate);
    Down(kMapB);
    // The prop moves with the touch itself; the finger has not been lifted yet.
    EXPECT_THAT(prop.transform().position(), Near(MapPoint(kMapB) + glm::vec3(0, 0.2f, 0)));
    Lift(kMapB);
    Down(kOffMap);  // no map there: stays
    Lift(kOffMap);
    EXPECT_THAT(prop.transform().position(), Near(MapPoint(kMapB) + glm::vec3(0, 0.2f, 0)));

    dragger->StopEdit();  // the mode stays with the dragger
    // The prop now stands at kMapB, so this touch selects it again, and the drag gestures must
    // still be off.
    Down(kMapB);
    EXPECT_FALSE(touch->oneFingerDrag);
    EXPECT_TRUE(touch->isOn());
}

TEST_F(PropTools, AMouseClickSelectsButMouseMovementNeverPlacesOrMoves) {
    OpenLocalized();
    GameObject& prop = Place(0, kMapA);
    // Changed only now, because Place works with touches and the prop has to exist first.
    Application::SetPlatform(RuntimePlatform::Editor);
    dragger->StopEdit();
    dragger->SetFreeMove(false);
    Input::SetMouse(Input::MouseAction::Down, kOnPropA);
    Frames(1);
    Input::SetMouse(Input::MouseAction::Up, kOnPropA);
    EXPECT_EQ(dragger->selection.get(), &prop);
    // Free move is off, so a finger at this point would carry the prop to kMapB; the mouse must
    // leave it where it is.
    Input::SetMouse(Input::MouseAction::Move, kMapB);
    Frames(2);
    EXPECT_THAT(prop.transform().position(), Near(MapPoint(kMapA) + glm::vec3(0, 0.2f, 0)));

    Cell(0).OnPointerDown({});
    Input::SetMouse(Input::MouseAction::Down, kMapB);
    Frames(2);
    Ref<GameObject> made = dragger->candidate;
    ASSERT_TRUE(made);
    // A candidate becomes visible once it is placed on the map. The mouse never places it, so the
    // release discards it and the list keeps its one prop.
    EXPECT_FALSE(made->activeSelf());
    Cell(0).OnPointerUp({});
    Frames(1);
    EXPECT_FALSE(made);
    EXPECT_EQ(Data().Props.size(), 1u);
}

TEST_F(PropTools, DeletingReportsThePropBeforeItGoesAndTheOutlineServesTheNextSelection) {
    OpenLocalized();
    Ref<GameObject> first(Place(0, kMapA));
    bool aliveWhenReported = false;
    // Handlers get the prop while it is still alive, so they can look at it or take it off their
    // lists.
    dragger->DeleteObject.Add([&](GameObject* p) { aliveWhenReported = p == first.get() && p->alive(); });
    dragger->DeleteSelection();
    EXPECT_TRUE(aliveWhenReported);
    EXPECT_THAT(Data().Props, IsEmpty());
    EXPECT_FALSE(dragger->selection);
    Frames(1);
    EXPECT_FALSE(first);
    // The outline was a child of the deleted prop and would be destroyed with it unless it is
    // taken off first.
    ASSERT_TRUE(dragger->OutlineTemplate);
    EXPECT_FALSE(dragger->OutlineTemplate->activeSelf());
    dragger->DeleteSelection();  // nothing selected: nothing happens

    GameObject& second = Place(1, kMapB);
    EXPECT_TRUE(dragger->OutlineTemplate->activeSelf());
    EXPECT_EQ(dragger->OutlineTemplate->parent(), &second);  // its mesh is on its root
    EXPECT_EQ(dragger->OutlineTemplate->GetComponent<MeshFilter>()->mesh(), &Mesh::Quad());
}

// Ways a selected or tapped prop can be on its way out in the frame a tap or a selection
// meets it.
struct Dying {
    const char* name;
    void (*act)(Dragger& dragger, GameObject& prop);
};

class DraggerDying : public PropTools, public ::testing::WithParamInterface<Dying> {};

TEST_P(DraggerDying, APropOnItsWayOutIsNeverSelectedAndNeverTakesTheOutline) {
    OpenLocalized();
    Ref<GameObject> prop(Place(0, kMapA));
    // The act and the frame after it belong together: the prop has been given up but its object
    // has not yet gone, and that is when a tap or a selection could still catch it.
    GetParam().act(*dragger, *prop);
    Frames(1);
    EXPECT_FALSE(prop);
    EXPECT_FALSE(dragger->selection);
    ASSERT_TRUE(dragger->OutlineTemplate);
    EXPECT_FALSE(dragger->OutlineTemplate->activeSelf());
    EXPECT_EQ(dragger->OutlineTemplate->parent(), nullptr);

    // Only the case that taps leaves a finger down; it has to be lifted before Place starts a
    // touch of its own.
    if (Input::touchCount() > 0) Lift(kOnPropA);
    GameObject& next = Place(1, kMapB);
    EXPECT_TRUE(dragger->OutlineTemplate->activeSelf());
    EXPECT_EQ(dragger->OutlineTemplate->parent(), &next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DraggerDying,
    ::testing::Values(Dying{"TappedInTheFrameOfItsDeletion",
                            [](Dragger& d, GameObject&) {
                                // The deleted prop stays in the scene until the frame ends, so the
                                // ray of this touch can still meet it.
                                d.DeleteSelection();
                                Input::SetTouch(0, TouchPhase::Began, kOnPropA, false);
                            }},
                      // as a disposed map session destroys its props
                      Dying{"DestroyedByAnotherHandWhileSelected", [](Dragger&, GameObject& p) { GameObject::Destroy(&p); }},
                      Dying{"SelectedAfterItsDestroyWasAsked",
                            [](Dragger& d, GameObject& p) {
                                // The selection is cleared first, so an empty selection after
                                // StartEdit shows that the dying prop was refused.
                                d.StopEdit();
                                GameObject::Destroy(&p);
                                d.StartEdit(&p);
                                EXPECT_FALSE(d.selection);
                            }}),
    retablo::testing::ByName{});

TEST_F(PropTools, HidingTheDraggerMidCreationDiscardsTheCandidateAndTapsSelectAgainAfter) {
    OpenLocalized();
    GameObject& kept = Place(0, kMapA);
    dragger->StopEdit();
    int created = 0;
    dragger->CreateObject.Add([&](GameObject*) { ++created; });
    Cell(0).OnPointerDown({});
    Down(kPalette, true);
    Move(kMapB);
    Ref<GameObject> held = dragger->candidate;
    // The candidate is already visible over the map, where a release would have kept it. Hiding
    // the dragger must count as a cancel, not as a release.
    ASSERT_TRUE(held && held->activeSelf());

    dragger->gameObject().SetActive(false);  // the edit view leaves with the prop held
    Frames(1);
    EXPECT_FALSE(held);
    EXPECT_FALSE(dragger->candidate);
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(freeMove->activeSelf());
    EXPECT_FALSE(dragger->dummy->gameObject().activeSelf());
    EXPECT_EQ(Cell(0).Icon->color, (Color{1, 1, 1, 1}));
    EXPECT_THAT(Data().Props, ElementsAre(Ref<GameObject>(kept)));

    // The finger is lifted while the dragger is inactive, so the dragger cannot count on seeing
    // the end of the touch. The next tap has to work all the same.
    Lift(kMapB);
    dragger->gameObject().SetActive(true);
    edit->SetMapSession(session.get());
    Down(kOnPropA);
    Lift(kOnPropA);
    EXPECT_EQ(dragger->selection.get(), &kept);
}

TEST_F(PropTools, VideoPropsPlayOnlyWhileSelectedWithTheSwitchOnAndLoadedOnesStartPaused) {
    OpenLocalized();
    GameObject& screen = Place(1, kMapA);
    VideoPlayerAgent& agent = *screen.GetComponentInChildren<VideoPlayerAgent>(true);
    EXPECT_FALSE(agent.Playable());  // switch off: selecting leaves it paused
    dragger->ToggleVideoPlayable(true);
    EXPECT_TRUE(agent.Playable());
    dragger->StopEdit();
    EXPECT_FALSE(agent.Playable());
    // The switch is set without its change event, so it is StartEdit that sets the video going
    // here, not a handler.
    videoToggle->SetIsOnWithoutNotify(true);
    dragger->StartEdit(&screen);
    EXPECT_TRUE(agent.Playable());
    dragger->StopEdit();
    EXPECT_FALSE(agent.Playable());

    edit->Save();
    // The old session goes, and a frame passes, before the map is opened again, so the prop
    // checked below is the one built from the saved placement.
    session.reset();
    Frames(1);
    Open(*meta->Props);
    Frames(1);  // loads, then pauses its video props at the end of the frame
    ASSERT_EQ(Data().Props.size(), 1u);
    EXPECT_FALSE(Data().Props[0]->GetComponentInChildren<VideoPlayerAgent>(true)->Playable());
}

TEST_F(PropTools, SaveWritesTheListedPropsLocalToTheMapAndAReopenedMapPlacesThemAlikeAnywhere) {
    OpenLocalized();
    GameObject& cube = Place(0, kMapA);
    cube.transform().SetLocalScale({0.2f, 0.6f, 0.2f});
    cube.transform().RotateAround({0, 1, 0}, 45);
    GameObject& gone = Place(1, kMapB);
    gone.transform().SetPosition(gone.transform().position() + glm::vec3(0, 0.1f, 0));
    dragger->DeleteSelection();  // created, moved and deleted before saving
    const size_t before = Popups().size();
    edit->Save();
    EXPECT_EQ(Popups().size(), before);
    const Transform& saved = cube.transform();
    ASSERT_EQ(meta->Props->size(), 1u);
    const MapMeta::PropInfo p = meta->Props->front();
    EXPECT_EQ(p.Name, "Cube");
    EXPECT_THAT(glm::vec3(p.Position[0], p.Position[1], p.Position[2]), Near(saved.localPosition()));
    // Rotations are stored as x, y, z, w while glm's constructor takes w first, hence index 3 in
    // front. For unit quaternions a dot product of 1 means they are equal.
    EXPECT_NEAR(glm::dot(glm::quat(p.Rotation[3], p.Rotation[0], p.Rotation[1], p.Rotation[2]), saved.localRotation()), 1, 1e-5);
    EXPECT_EQ(p.Scale, (std::array<float, 3>{0.2f, 0.6f, 0.2f}));
    // Copied by value, because saved refers into the cube and the cube goes with the session.
    const glm::vec3 local = saved.localPosition();

    // Read back from the store, the map opens at another pose with the cube where it was
    // on the map.
    session.reset();
    Frames(1);
    auto stored = MapMetaManager::LoadAll();
    ASSERT_EQ(stored.size(), 1u);
    // The map now has another position and heading. Only a placement stored relative to the map
    // comes out right; a stored world position would miss.
    OpenLocalized(*stored[0]->Props, {-1, 0, 2}, -60);
    ASSERT_EQ(Data().Props.size(), 1u);
    const Transform& back = Data().Props[0]->transform();
    const Transform& map = Data().Controller->gameObject().transform();
    EXPECT_THAT(map.position(), Near(glm::vec3(-1, 0, 2)));
    EXPECT_THAT(back.position(), Near(map.TransformPoint(local)));
    EXPECT_THAT(back.lossyScale(), Near(glm::vec3(0.2f, 0.6f, 0.2f)));
}

TEST_F(PropTools, SavingAfterEveryPropWasDeletedWritesAnEmptyList) {
    OpenLocalized({{"Cube", {0, 1, 2}, {0, 0, 0, 1}, {1, 1, 1}}, {"VideoScreen", {1, 1, 2}, {0, 0, 0, 1}, {1, 1, 1}}});
    ASSERT_EQ(Data().Props.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // The first entry is taken both times, since deleting it moves the other one up.
        dragger->StartEdit(Data().Props[0].get());
        dragger->DeleteSelection();
        Frames(1);
    }
    edit->Save();
    std::ifstream file(data + "/SparseSpatialMap/a.meta");
    std::stringstream text;
    text << file.rdbuf();
    // The whole file is compared: an emptied list must be written as [], replacing the two earlier
    // props, and not be left out.
    EXPECT_EQ(text.str(), R"({"Map":{"ID":"a","Name":"A"},"Props":[]})");
}

TEST_F(PropTools, ASaveBeforeTheMapHasLoadedKeepsTheSavedPropsAndSaysSo) {
    const MapMeta::PropInfo chair{"Cube", {0, 1, 2}, {0, 0, 0, 1}, {1, 1, 1}};
    Open({chair});
    // The chair is in the description but not yet in the scene. Writing the scene's empty list now
    // would erase it, so the save is refused with a message.
    edit->Save();  // nothing placed yet
    EXPECT_THAT(Popups(), ElementsAre(std::pair<std::string, double>{kMapNotLoadedYet, 3}));
    auto stored = MapMetaManager::LoadAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->Props->size(), 1u);
    EXPECT_EQ(meta->Props->size(), 1u);
    Frames(1);
    EXPECT_TRUE(edit->mapLoaded());
}

TEST_F(PropTools, AFailedWriteIsShownAndASuccessfulOneIsNot) {
    OpenLocalized();
    Place(0, kMapA);
    // The hook is asked at each step of a save; a non-zero errno makes that step fail, and 0 lets
    // it go on. Here only the write fails, as on a full disk.
    MapMetaManager::SetSaveStepHookForTests([](std::string_view step) { return step == "write" ? ENOSPC : 0; });
    const size_t before = Popups().size();
    edit->Save();
    ASSERT_EQ(Popups().size(), before + 1);
    EXPECT_EQ(Popups().back(), (std::pair<std::string, double>{kPropsNotSaved, 5}));
    // The hook is static and would outlast this test, so it is removed before the save that must
    // succeed.
    MapMetaManager::SetSaveStepHookForTests(nullptr);
    edit->Save();
    EXPECT_EQ(Popups().size(), before + 1);
    EXPECT_EQ(MapMetaManager::LoadAll().at(0)->Props->size(), 1u);
}

TEST_F(PropTools, TheTipsFlipAndAreHiddenEachTimeTheViewShows) {
    edit->ShowTips();
    EXPECT_TRUE(tips->activeSelf());
    // Hiding and showing again must reset both the object and the flag; if only the object were
    // hidden, the next ShowTips would flip the flag the wrong way.
    edit->gameObject().SetActive(false);
    edit->gameObject().SetActive(true);
    EXPECT_FALSE(tips->activeSelf());
    EXPECT_FALSE(edit->isTipsOn);
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
