// Classes of one name in two namespaces: `@CLASS` finds the first in the scene,
// `@NAMESPACE::CLASS` names one, and a name registered twice stops the program.
#include "platform/engine/Registry.h"
#include "platform/ui/UI.h"
#include "tests/Fixture.h"

#include <fmt/format.h>

#include <gmock/gmock.h>

namespace retablo {
namespace FixtureNorth {
namespace {
// Both twins are named Twin, so only their numbers tell them apart: this one starts at 1 and gains
// 10 a bump, the southern one starts at 2 and gains 20.
class Twin : public Behaviour {
public:
    int value = 1;
    void Bump() { value += 10; }
};
RETABLO_CLASS(Twin, Behaviour) {
    c.Field("value", &Twin::value);
    c.Operation("Bump", &Twin::Bump);
}
}  // namespace
}  // namespace FixtureNorth

namespace FixtureSouth {
namespace {
class Twin : public Behaviour {
public:
    int value = 2;
    void Bump() { value += 20; }
};
RETABLO_CLASS(Twin, Behaviour) {
    c.Field("value", &Twin::value);
    c.Operation("Bump", &Twin::Bump);
}
}  // namespace
}  // namespace FixtureSouth

namespace {

using ::testing::HasSubstr;
using testing::RunScenario;

// Either twin first in the hierarchy, whichever registered first; `Both` carries the two.
template <class First, class Second>
void BuildOrderedTwins() {
    // Creation order is what the scenes vary: the twin on First is the one a bare @Twin must find,
    // whichever class it is.
    GameObject::Create("First").AddComponent<First>();
    GameObject::Create("Second").AddComponent<Second>();
    GameObject& both = GameObject::Create("Both");
    both.AddComponent<FixtureNorth::Twin>();
    both.AddComponent<FixtureSouth::Twin>();
}
// Runs during static initialization, so both scenes are known before a test asks for them; the
// second is registered only if the first call returns true.
const bool registeredTwins = SceneManager::RegisterExtra("FixtureTwinsNorthFirst", BuildOrderedTwins<FixtureNorth::Twin, FixtureSouth::Twin>) &&
                        SceneManager::RegisterExtra("FixtureTwinsSouthFirst", BuildOrderedTwins<FixtureSouth::Twin, FixtureNorth::Twin>);

TEST(ClassNames, ShortNameFindsTheFirstInTheSceneQualifiedNameNamesOne) {
    // The number paired with each scene is the starting value of the twin on First: 1 for north, 2
    // for south.
    for (auto [scene, first] : {std::pair{"FixtureTwinsNorthFirst", 1}, std::pair{"FixtureTwinsSouthFirst", 2}}) {
        // {1} is "none" when First carries the northern twin, as the qualified path then finds no
        // component there. {2} is First's value at the end: north first, only @Twin.Bump reaches
        // it, 1 + 10 = 11; south first, both calls do, 2 + 20 + 20 = 42. The northern value is
        // checked before @Twin.Bump, which would change it in the north-first scene.
        auto r = RunScenario(std::string("scene ") + scene + "\n" + fmt::format(R"(
expect @Twin.value {0}
expect First.Twin.value {0}
expect @FixtureNorth::Twin.value 1
expect @FixtureSouth::Twin.value 2
expect Both.FixtureSouth::Twin.value 2
expect First.FixtureSouth::Twin.value {1}
call @FixtureSouth::Twin.Bump
expect @FixtureSouth::Twin.value 22
expect @FixtureNorth::Twin.value 1
call @Twin.Bump
expect First.Twin.value {2}
)", first, first == 2 ? "2" : "none", first == 1 ? 11 : 42));
        EXPECT_EQ(r.status, 0) << scene << ": " << r.err;
    }
}

TEST(ClassNames, QualifiedNamesAreCheckedBeforeAnyFrame) {
    // Two bad lines in one scenario: both must be reported, so checking goes on past the first.
    auto r = RunScenario("scene FixtureTwinsNorthFirst\nexpect @Nowhere::Twin.value 1\ncall @FixtureNorth::Twin.Shout\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("test.scenario:2: no class named Nowhere::Twin"));
    EXPECT_THAT(r.err, HasSubstr("test.scenario:3: no operation Shout on FixtureNorth::Twin"));
}

TEST(ClassNames, DumpNamesTwoClassesOfOneNameOnAnObjectByTheirNamespaces) {
    auto r = RunScenario("scene FixtureTwinsNorthFirst\ndump Both\ndump First\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Both carries two classes called Twin and needs the namespaces; First carries one, so its
    // short name is enough.
    EXPECT_THAT(r.out, HasSubstr("Both.FixtureNorth::Twin.value = 1\n"));
    EXPECT_THAT(r.out, HasSubstr("Both.FixtureSouth::Twin.value = 2\n"));
    EXPECT_THAT(r.out, HasSubstr("First.Twin.value = 1\n"));
}

TEST(ClassNames, TheRegistryKeepsBothUnderTheirQualifiedNames) {
    // The expected name leaves out retablo and the unnamed namespace around the class.
    EXPECT_EQ(QualifiedTypeName(typeid(FixtureNorth::Twin)), "FixtureNorth::Twin");
    EXPECT_EQ(QualifiedTypeName(typeid(Button)), "Button");
    ASSERT_NE(Registry::Find("FixtureSouth::Twin"), nullptr);
    EXPECT_EQ(Registry::Find("FixtureSouth::Twin")->name, "Twin");
    // Find takes the qualified name, so the bare one gives null even though Named lists two
    // classes under it.
    EXPECT_EQ(Registry::Find("Twin"), nullptr);
    EXPECT_EQ(Registry::Named("Twin").size(), 2u);
}

// Classes register at start-up and are built when the registry is first asked; one that
// registers later (a test's, a class of code loaded later) is entered at once, described.
class LateComer : public Behaviour {
public:
    int value = 3;
};
// Passed by hand to RegisterClass inside the test, so that registration happens after start-up.
void DescribeLateComer(ClassBuilder<LateComer>& c) { c.Field("value", &LateComer::value); }

TEST(ClassNames, AClassRegisteredOnceTheRegistryIsBuiltIsEnteredAtOnce) {
    ASSERT_FALSE(Registry::All().empty());  // built
    const size_t before = Registry::All().size();
    // The registry outlives the test, so a repeated run in one process must skip this: a second
    // registration of the name would stop the program.
    if (!Registry::Find(std::type_index(typeid(LateComer))))  // once a process
        RegisterClass<LateComer, Behaviour>("LateComer", &DescribeLateComer);
    const ClassInfo* late = Registry::Find(std::type_index(typeid(LateComer)));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->qualifiedName, "LateComer");
    EXPECT_EQ(Registry::All().back(), late);
    // At most one more: a repeated run adds nothing.
    EXPECT_LE(Registry::All().size(), before + 1);
    ASSERT_NE(late->FindField("value"), nullptr);
    EXPECT_NE(late->base(), nullptr);  // Behaviour's entry
}

using ClassNamesDeathTest = ::testing::Test;

// The DeathTest suffix makes GoogleTest run this suite ahead of the others.
TEST_F(ClassNamesDeathTest, ASecondClassOrCommandOfOneNameStopsTheProgramNamingBoth) {
    ClassInfo again;
    again.name = "Twin";
    again.qualifiedName = "FixtureNorth::Twin";
    again.registeredAt = "elsewhere.cpp";
    // The statement runs in a child process, so the registry of the test process stays as it was.
    EXPECT_DEATH(Registry::Add(again),
                 "two classes are registered as FixtureNorth::Twin: one in .*class_names_test.cpp, one in elsewhere.cpp");
    EXPECT_DEATH(RegisterCommand({"frames", "frames N", nullptr}),
                 "two scenario commands are named frames: one in .*Commands.cpp, one in .*class_names_test.cpp");
}

}  // namespace
}  // namespace retablo
