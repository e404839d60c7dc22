// The build list: the app's order of registered scenes, extras after them, and a name
// taken twice stopping the program.
#include "platform/engine/Engine.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

namespace retablo {
namespace {

using ::testing::ElementsAre;

// Checks the scene build list using scenes registered while static objects initialise, so they are
// in place before a test body runs. Two are extras and one is a plain registration that the build
// order doesn't name, which lets the tests tell appended scenes from left-out ones. The death
// cases then repeat a name or an order and match the message the program stops with. Because `&&`
// short-circuits, a registration returning false would skip the ones after it.
const bool kRegistered = SceneManager::RegisterExtra("FixtureScenesFirst", [] { GameObject::Create("First"); }) &&
                         SceneManager::RegisterExtra("FixtureScenesSecond", [] {}) &&
                         SceneManager::Register("FixtureScenesUnlisted", [] { GameObject::Create("Unlisted"); });

TEST(BuildList, TheAppsScenesInItsOrderThenExtrasInRegistrationOrder) {
    auto list = SceneManager::BuildList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], "AllSamplesLauncher");
    EXPECT_EQ(SceneManager::FirstScene(), "AllSamplesLauncher");
    auto first = std::find(list.begin(), list.end(), "FixtureScenesFirst");
    auto body = std::find(list.begin(), list.end(), "BodyGuide");
    ASSERT_NE(first, list.end());
    // A missing BodyGuide would leave `body` at `end()`, which is not less than `first`, so this
    // also proves the scene is listed.
    EXPECT_LT(body, first);
    EXPECT_EQ(first + 1, std::find(list.begin(), list.end(), "FixtureScenesSecond"));
}

TEST(BuildList, ARegisteredSceneOutsideTheOrderCannotBeLoaded) {
    testing::ScenarioResult r = testing::RunScenario("scene FixtureScenesUnlisted\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::HasSubstr("no scene \"FixtureScenesUnlisted\" in the build list"));
    auto list = SceneManager::BuildList();
    EXPECT_EQ(std::find(list.begin(), list.end(), "FixtureScenesUnlisted"), list.end());
}

struct Duplicate {
    const char* name;
    void (*registerAgain)();
    const char* message;
};

// Each message is a regular expression: line numbers are left open so edits don't break it, but
// the file paths must match.
const Duplicate kDuplicates[] = {
    {"SceneName", [] { SceneManager::Register("FixtureScenesFirst", [] {}); },
     "two scenes are registered as FixtureScenesFirst: one in tests/platform/engine/scenes_test.cpp:[0-9]+, one in "
     "tests/platform/engine/scenes_test.cpp:[0-9]+"},
    {"ExtraOverAnAppScene", [] { SceneManager::RegisterExtra("AllSamplesLauncher", [] {}); },
     "two scenes are registered as AllSamplesLauncher: one in launcher/[A-Za-z]+.cpp:[0-9]+, one in "
     "tests/platform/engine/scenes_test.cpp:[0-9]+"},
    {"NameInTheOrder", [] { SceneManager::SetBuildOrder({"A", "B", "A"}); },
     "A is listed twice in the build order in tests/platform/engine/scenes_test.cpp:[0-9]+"},
    {"SecondOrder", [] { SceneManager::SetBuildOrder({"A"}); },
     "the build order is given twice: one in app/BuildList.cpp:[0-9]+, one in tests/platform/engine/scenes_test.cpp:[0-9]+"},
};

class DuplicateRegistrationDeathTest : public ::testing::TestWithParam<Duplicate> {};

// The call runs in a child process, so the repeated registrations never reach the list the other
// tests read.
TEST_P(DuplicateRegistrationDeathTest, StopsTheProgramNamingBoth) {
    EXPECT_DEATH(GetParam().registerAgain(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, DuplicateRegistrationDeathTest, ::testing::ValuesIn(kDuplicates),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace retablo
