// Value controls and their events, and pointer events on scene objects.
#include "platform/engine/Input.h"
#include "platform/ui/Controls.h"
#include "tests/Fixture.h"

namespace retablo {
namespace {

// What the scene binds controls to.
class ControlSink : public Behaviour {
public:
    // Kept in the order they arrive, so a test can check how many events came as well as what each
    // one carried.
    std::vector<float> values;
    int marks = 0;
    void Take(float v) { values.push_back(v); }
    void Mark() { ++marks; }
};

// The names given here are the ones the tests pass to Bind and BindValue; renaming one means
// changing those strings too.
RETABLO_CLASS(ControlSink, Behaviour) {
    c.Operation("Take", &ControlSink::Take);
    c.Operation("Mark", &ControlSink::Mark);
}

// Takes every pointer event and writes it down.
class PointerProbe : public Behaviour, public IPointerClickHandler, public IPointerDownHandler, public IDragHandler {
public:
    std::string tag;
    // The handlers write through this without a check, so it must be set before any event reaches
    // the probe; the fixture's Probe does that.
    std::vector<std::string>* journal = nullptr;
    void OnPointerClick(const PointerEventData&) override { journal->push_back(tag + ":click"); }
    void OnPointerDown(const PointerEventData&) override { journal->push_back(tag + ":down"); }
    void OnDrag(const PointerEventData&) override { journal->push_back(tag + ":drag"); }
};

RETABLO_CLASS(PointerProbe, Behaviour) {}

class Controls : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        sink = &GameObject::Create("Sink").AddComponent<ControlSink>();
    }
    // Every probe made here writes to the fixture's one journal, so the entries show the order of
    // calls across objects. It may be called more than once for the same object.
    PointerProbe& Probe(GameObject& g, std::string tag) {
        PointerProbe& p = g.AddComponent<PointerProbe>();
        p.tag = std::move(tag);
        p.journal = &journal;
        return p;
    }
    ControlSink* sink = nullptr;
    std::vector<std::string> journal;
};

TEST_F(Controls, AValueChangeInRangeRaisesTheEventOnceWithTheNewValue) {
    Scrollbar& bar = GameObject::Create("Bar").AddComponent<Scrollbar>();
    // Three ways to hear the same event: an operation given the new value, an operation given
    // nothing, and a plain listener.
    bar.onValueChanged.BindValue(*sink, "Take");
    bar.onValueChanged.Bind(*sink, "Mark");
    float heard = -1;
    bar.onValueChanged.AddListener([&](float v) { heard = v; });
    bar.SetValue(0.25f);
    bar.SetValue(0.25f);  // no change, no event
    // Beyond the end of the bar, so it is held at 1. The calls give 0.25, nothing, 1, then a
    // silent 0.5: two values, two marks, and 1 as the last one heard.
    bar.SetValue(3);
    bar.SetValueWithoutNotify(0.5f);
    EXPECT_EQ(sink->values, (std::vector<float>{0.25f, 1}));
    EXPECT_EQ(sink->marks, 2);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(bar.value(), 0.5f);

    Slider& slider = GameObject::Create("Volume").AddComponent<Slider>();
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    // Whole numbers round 3.6 to 4, and (4 - 0) / (10 - 0) gives the normalized 0.4.
    slider.SetValue(3.6f);
    EXPECT_EQ(slider.value(), 4);
    EXPECT_NEAR(slider.normalizedValue(), 0.4f, 1e-6);
    slider.SetValue(-2);
    EXPECT_EQ(slider.value(), 0);
}

TEST_F(Controls, ATogglesAndAFieldsEventsFireOnlyOnChange) {
    Toggle& toggle = GameObject::Create("Toggle").AddComponent<Toggle>();
    std::vector<bool> flips;
    toggle.onValueChanged.AddListener([&](bool on) { flips.push_back(on); });
    // A new toggle is off, so this first call is a change and the second is not.
    toggle.SetIsOn(true);
    toggle.SetIsOn(true);
    toggle.SetIsOn(false);
    EXPECT_EQ(flips, (std::vector<bool>{true, false}));

    InputField& field = GameObject::Create("Field").AddComponent<InputField>();
    std::vector<std::string> texts;
    field.onValueChanged.AddListener([&](std::string t) { texts.push_back(t); });
    field.SetText("Sala");
    field.SetText("Sala");
    EXPECT_EQ(texts, std::vector<std::string>{"Sala"});
}

TEST_F(Controls, APointerEventGoesUpToTheFirstObjectWithAnActiveHandler) {
    GameObject& root = GameObject::Create("Root");
    GameObject& middle = GameObject::Create("Middle", &root);
    GameObject& leaf = GameObject::Create("Leaf", &middle);
    Probe(root, "root");
    // Added ahead of the working probe on the same object: a disabled handler is passed over
    // without ruling out its object.
    PointerProbe& off = Probe(middle, "middle-off");
    Probe(middle, "middle");
    off.SetEnabled(false);

    // The result is the object that took the event, not the one it was sent to. The root's probe
    // stays silent because the event stops at the first taker.
    EXPECT_EQ(EventSystem::Execute(leaf, PointerEvent::Click), &middle);
    EXPECT_EQ(EventSystem::Execute(leaf, PointerEvent::Down), &middle);
    EXPECT_EQ(EventSystem::Execute(leaf, PointerEvent::EndDrag), nullptr);  // nobody takes it
    EXPECT_EQ(journal, (std::vector<std::string>{"middle:click", "middle:down"}));

    // This makes the leaf inactive too. The root is still active and has a probe, yet the click
    // does not reach it, and the journal keeps its two entries.
    middle.SetActive(false);
    EXPECT_EQ(EventSystem::Execute(leaf, PointerEvent::Click), nullptr);
    EXPECT_TRUE(EventSystem::Handles(leaf, PointerEvent::Click));  // it would, were it active
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(Controls, AClickOnAButtonPressesIt) {
    GameObject& g = GameObject::Create("Ok");
    Button& b = g.AddComponent<Button>();
    b.onClick.Bind(*sink, "Mark");
    EventSystem::Execute(g, PointerEvent::Click);
    b.interactable = false;
    EventSystem::Execute(g, PointerEvent::Click);
    EXPECT_EQ(sink->marks, 1);
}

// Buttons share the other controls' state and colour fields: one registration of each, read
// from the control itself, whatever kind it is.
TEST_F(Controls, EveryControlReadsItsStateAndColoursOnceThroughTheSharedBase) {
    const ClassInfo* selectable = Registry::Find(std::type_index(typeid(Selectable)));
    ASSERT_TRUE(selectable);
    GameObject& g = GameObject::Create("Controls");
    // The button must stay first: the cast from controls[0] further down relies on it.
    std::vector<Selectable*> controls{&g.AddComponent<Button>(), &g.AddComponent<Toggle>(), &g.AddComponent<Slider>(),
                                      &g.AddComponent<Scrollbar>(), &g.AddComponent<InputField>()};
    for (Selectable* control : controls) {
        const ClassInfo* cls = Registry::Of(*control);
        ASSERT_TRUE(cls && cls->IsA(*selectable)) << (cls ? cls->name : "?");
        control->interactable = false;
        control->colors.disabledColor = {0.25f, 0.5f, 0.75f, 1};
        for (const char* name : {"interactable", "disabledColor", "fadeDuration"}) {
            int n = 0;
            // A field registered again by the control itself would count 2, and one not inherited
            // would count 0.
            for (const FieldInfo* f : cls->AllFields()) n += f->name == name;
            EXPECT_EQ(n, 1) << cls->name << "." << name;
        }
        EXPECT_EQ(cls->FindField("interactable")->get(*control).flag, false) << cls->name;
        // These fractions are exact in a float, so they compare equal as doubles.
        EXPECT_EQ(cls->FindField("disabledColor")->get(*control).numbers, (std::vector<double>{0.25, 0.5, 0.75, 1}))
            << cls->name;
    }
    auto& button = static_cast<Button&>(*controls[0]);
    EXPECT_FALSE(button.pressable());
    // While the button can't be pressed, its tint reads as the disabled colour set through the
    // base.
    EXPECT_EQ(Registry::Of(button)->FindField("tint")->get(button).numbers, (std::vector<double>{0.25, 0.5, 0.75, 1}));
}

TEST_F(Controls, AnAxisButtonPushesItsAxisWhilePressed) {
    GameObject& arrows = GameObject::Create("Flechas");
    GameObject& left = GameObject::Create("Izquierda", &arrows);
    left.AddComponent<AxisTouchButton>().axisValue = -1;
    EventSystem::Execute(left, PointerEvent::Down);
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), -1);
    EventSystem::Execute(left, PointerEvent::Up);
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0);
    // Pressed again with no release to follow, so only hiding the parent can bring the axis back
    // to 0.
    EventSystem::Execute(left, PointerEvent::Down);
    arrows.SetActive(false);  // hidden while pressed: it lets go
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0);
}

}  // namespace
}  // namespace retablo
