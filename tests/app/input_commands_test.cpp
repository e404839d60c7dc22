// The scenario commands for the user's hand, on a small fixture scene.
#include "platform/engine/Input.h"
#include "platform/ui/Controls.h"
#include "tests/Fixture.h"

#include <fmt/format.h>

namespace retablo {
namespace {

// Shows what its last frame saw of the input, and takes pointer and drag events.
class HandEcho : public Behaviour, public IPointerClickHandler, public IBeginDragHandler, public IDragHandler,
                 public IEndDragHandler {
public:
    std::string seen;
    std::string events;
    // Events are appended and never cleared, so the whole string is the order in which handlers
    // ran since the scene was built.
    void OnPointerClick(const PointerEventData&) override { events += "click "; }
    void OnBeginDrag(const PointerEventData&) override { events += "begin "; }
    void OnDrag(const PointerEventData&) override {
        auto* bar = GetComponent<Scrollbar>();
        events += fmt::format("drag@{} ", bar ? bar->value() : -1.f);
    }
    void OnEndDrag(const PointerEventData&) override { events += "end "; }

protected:
    void Update() override {
        // The touch phase is used as an index, so this order must match the phase enum's values
        // and the table must cover them all.
        static const char* phases[] = {"began", "moved", "stationary", "ended", "canceled"};
        // Starting empty each frame keeps an expect from matching input of an earlier frame, and
        // lets the separator test below work.
        seen.clear();
        for (int i = 0; i < Input::touchCount(); ++i) {
            Touch t = Input::GetTouch(i);
            // A semicolon goes before every touch but the first, and ":ui" after a finger that is
            // over a control: "0:began@10,20;2:began@30,40:ui".
            seen += fmt::format("{}{}:{}@{},{}{}", seen.empty() ? "" : ";", t.fingerId, phases[static_cast<int>(t.phase)],
                                t.position.x, t.position.y, EventSystem::IsPointerOverGameObject(t.fingerId) ? ":ui" : "");
        }
        // No separator comes before the mouse text, so after a touch it reads
        // "2:canceled@30,40mouse down@5,6".
        if (Input::GetMouseButtonDown(0)) seen += fmt::format("mouse down@{},{}", Input::mousePosition().x, Input::mousePosition().y);
        // Without a finger id the question is about the mouse. It is asked each frame, so ":ui"
        // still shows on a frame where the button did not go down.
        if (EventSystem::IsPointerOverGameObject()) seen += ":ui";
        // The bar is written even when nothing is touched, so the axis value always ends the text.
        seen += fmt::format("|{}", VirtualInput::GetAxis("Horizontal"));
    }
};

// These names are the ones scenario paths use, as in `expect Echo.HandEcho.seen`.
RETABLO_CLASS(HandEcho, Behaviour) {
    c.Field("seen", &HandEcho::seen);
    c.Field("events", &HandEcho::events);
}

void BuildHandFixture() {
    GameObject::Create("Echo").AddComponent<HandEcho>();
    GameObject::Create("Area");  // a plain object of the same name comes first
    // Both `pointer click Area` and `expect Area.HandEcho.events` have to get past the plain Area,
    // which has no HandEcho.
    GameObject::Create("Area").AddComponent<HandEcho>();
    GameObject& bar = GameObject::Create("Bar");
    bar.AddComponent<Scrollbar>();
    // The echo must share the object with the Scrollbar, because OnDrag looks for the bar on its
    // own object.
    bar.AddComponent<HandEcho>();
    GameObject& locked = GameObject::Create("Locked");
    // A drag on this bar must leave its value at 0 and send its HandEcho nothing.
    locked.AddComponent<Scrollbar>().interactable = false;
    locked.AddComponent<HandEcho>();
    // A range other than 0 to 1 shows that the slider's own limit is used: a drag to 12 ends at
    // 10, while one to 7 on Bar ends at 1.
    GameObject::Create("Volume").AddComponent<Slider>().maxValue = 10;
    GameObject::Create("Sound").AddComponent<Toggle>();
    GameObject::Create("MapName").AddComponent<InputField>();
}

// The variable exists for its initialiser, which registers the scene before main runs the tests,
// so that `scene FixtureHand` finds it.
const bool registeredHand = SceneManager::RegisterExtra("FixtureHand", BuildHandFixture);

std::string RunHand(const std::string& body) {
    auto r = testing::RunScenario("scene FixtureHand\n" + body);
    return std::to_string(r.status) + (r.err.empty() ? "" : " " + r.err);
}

TEST(InputCommands, TouchesTheMouseAndAxesReachTheFramesThatFollow) {
    // A touch with no finger id is finger 0. A phase lasts one frame: after "moved" the finger
    // turns "stationary" at its last position, as finger 2 does when no line mentions it. Ended
    // and canceled fingers show for one frame and are gone in the next. The axis keeps -0.5 until
    // it is set again, and "ui" counts only for the line that says it, so the canceled touch has
    // no ":ui".
    EXPECT_EQ(RunHand("touch began 10 20\n"
                  "touch began 30 40 2 ui\n"
                  "axis Horizontal -0.5\n"
                  "frames 1\n"
                  "expect Echo.HandEcho.seen 0:began@10,20;2:began@30,40:ui|-0.5\n"
                  "touch moved 12 20\n"
                  "frames 1\n"
                  "expect Echo.HandEcho.seen 0:moved@12,20;2:stationary@30,40:ui|-0.5\n"
                  "frames 1\n"
                  "expect Echo.HandEcho.seen 0:stationary@12,20;2:stationary@30,40:ui|-0.5\n"
                  "touch ended 12 20\n"
                  "touch canceled 30 40 2\n"
                  "mouse down 5 6 ui\n"
                  "frames 1\n"
                  "expect Echo.HandEcho.seen 0:ended@12,20;2:canceled@30,40mouse down@5,6:ui|-0.5\n"
                  "frames 1\n"
                  "expect Echo.HandEcho.seen :ui|-0.5\n"),
              "0");
}

// One malformed line and the part of the message that must follow the file name and line number.
struct BadLine {
    const char* line;
    const char* why;
};
class InputCommandRefusals : public ::testing::TestWithParam<BadLine> {};

TEST_P(InputCommandRefusals, ComeBeforeAnyFrameWithWhereAndWhy) {
    // The good first line puts the bad one second, which is the 2 in the expected message.
    auto r = testing::RunScenario(std::string("frames 1\n") + GetParam().line + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string("test.scenario:2: ") + GetParam().why), std::string::npos) << r.err;
}

// With no name generator given, gtest numbers these cases in order, so a case added in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, InputCommandRefusals,
    ::testing::Values(BadLine{"touch jumped 1 2", "\"jumped\" is not a touch phase"},
                      BadLine{"touch began x 2", "\"x\" is not a position in pixels"},
                      BadLine{"touch began 1 2 -1", "\"-1\" is not a finger id"},
                      BadLine{"touch began 1 2 ui 3", "nothing may follow ui"},
                      BadLine{"touch began 1", "touch takes a phase, X and Y"},
                      BadLine{"mouse click 1 2", "\"click\" is not down, up or move"},
                      BadLine{"mouse move 1 2 over", "\"over\" is not ui"},
                      BadLine{"axis Horizontal 2", "an axis runs from -1 to 1, not 2"},
                      BadLine{"pointer tap Area", "\"tap\" is not down, up or click"},
                      BadLine{"drag slide Bar", "\"slide\" is not begin, move or end"},
                      BadLine{"drag move Bar half", "\"half\" is not a number"},
                      BadLine{"toggle Sound maybe", "\"maybe\" is not on or off"}));

TEST(InputCommands, AFingerMustBeDownAndTakesOnePhaseAFrame) {
    EXPECT_EQ(RunHand("touch moved 1 2\n"), "2 test.scenario:2: finger 0 is not on the screen: its touch must begin first\n");
    EXPECT_EQ(RunHand("touch began 1 2 4\ntouch began 1 2 4\n"), "2 test.scenario:3: finger 4 is already on the screen\n");
    // A frame shows one phase for each finger, so a second phase before the next frame is refused
    // rather than replacing the first.
    EXPECT_EQ(RunHand("touch began 1 2\ntouch moved 3 4\n"),
              "2 test.scenario:3: finger 0 began since the last frame: run a frame before its next phase\n");
}

TEST(InputCommands, DragsSetTheValueFirstAndSkipControlsThatCannotBeWorked) {
    // The value is limited before the event is sent, so `drag move Bar 7` is seen as drag@1. The
    // drag on Locked changes nothing and is no error either: the run goes on and ends with status
    // 0.
    EXPECT_EQ(RunHand("drag begin Bar\n"
                  "drag move Bar 0.75\n"
                  "drag move Bar 7\n"
                  "drag end Bar\n"
                  "expect Bar.HandEcho.events \"begin drag@0.75 drag@1 end \"\n"
                  "expect Bar.Scrollbar.value 1\n"
                  "drag move Locked 0.5\n"
                  "expect Locked.Scrollbar.value 0\n"
                  "expect Locked.HandEcho.events \"\"\n"
                  "drag move Volume 12\n"
                  "expect Volume.Slider.value 10\n"),
              "0");
    // Echo has the drag handlers but no bar, which shows that the command looks for the control
    // and not for a handler.
    EXPECT_EQ(RunHand("drag begin Echo\n"), "2 test.scenario:2: no scrollbar or slider named Echo\n");
}

TEST(InputCommands, PointerTogglesAndTypingReachTheirControls) {
    // The quotes make "Sala 2" one argument for `type`; the expect takes the rest of its line as
    // the value, so it needs none.
    EXPECT_EQ(RunHand("pointer click Area\n"
                  "pointer click Area\n"
                  "expect Area.HandEcho.events \"click click \"\n"
                  "toggle Sound on\n"
                  "expect Sound.Toggle.isOn true\n"
                  "type MapName \"Sala 2\"\n"
                  "expect MapName.InputField.text Sala 2\n"),
              "0");
    EXPECT_EQ(RunHand("pointer click Nowhere\n"), "2 test.scenario:2: no object named Nowhere\n");
    // MapName exists but holds an InputField, so the refusal is about the missing control and not
    // the missing object.
    EXPECT_EQ(RunHand("toggle MapName on\n"), "2 test.scenario:2: no toggle named MapName\n");
}

}  // namespace
}  // namespace retablo
