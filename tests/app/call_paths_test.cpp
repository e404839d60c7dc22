// Operations called with vectors, rotations and colours, and paths where commands take a
// NAME: cells of a list share a name, so a path is how a scenario reaches the second.
#include "platform/engine/Registry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UI.h"
#include "tests/Fixture.h"

#include <gmock/gmock.h>

#include <cstdint>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::RunScenario;

// A small scene gives scenarios something to call: Board's operations store their argument in a
// field, and the scenario reads the field back with expect. Registration makes the class, its
// fields and its operations reachable by name, and BuildBoard adds two cells that share a name.
// The tests then split by when a fault can be known: a bad argument or unknown name is refused
// before any frame, while a path that leads nowhere fails when its line runs.
class Board : public Behaviour {
public:
    std::vector<Ref<GameObject>> cells;
    glm::vec3 at{0, 0, 0};
    // glm's constructor takes w first, so this is the rotation that turns nothing.
    glm::quat turn{1, 0, 0, 0};
    Color tint;
    float scale = 1;
    // The narrow and the wide integer have different limits, which the refused calls below run
    // into.
    int16_t small = 0;
    int64_t frame = 0;
    void Place(glm::vec3 p) { at = p; }
    void Turn(const glm::quat& q) { turn = q; }
    void Tint(Color c) { tint = c; }
    void Scale(float f) { scale = f; }
    void Small(int16_t n) { small = n; }
    void Seek(int64_t f) { frame = f; }
};

// The strings are the names that scenario lines use; renaming one breaks the scenarios below, not
// the build.
RETABLO_CLASS(Board, Behaviour) {
    c.Field("cells", &Board::cells);
    c.Field("at", &Board::at);
    c.Field("turn", &Board::turn);
    c.Field("tint", &Board::tint);
    c.Field("scale", &Board::scale);
    c.Field("small", &Board::small);
    c.Field("frame", &Board::frame);
    c.Operation("Place", &Board::Place);
    c.Operation("Turn", &Board::Turn);
    c.Operation("Tint", &Board::Tint);
    c.Operation("Scale", &Board::Scale);
    c.Operation("Small", &Board::Small);
    c.Operation("Seek", &Board::Seek);
}

// Two cells of one name, each a toggle.
void BuildBoard() {
    // The object has the same name as its class, so Board.Place goes through the object's name and
    // Board.Board.Scale through the object and then its component.
    GameObject& root = GameObject::Create("Board");
    Board& board = root.AddComponent<Board>();
    for (int i = 0; i < 2; ++i) {
        GameObject& cell = GameObject::Create("Cell", &root);
        cell.AddComponent<Image>();
        cell.AddComponent<Toggle>();
        // Added in order of creation, so cells[0] is the cell that the bare name Cell reaches.
        board.cells.emplace_back(&cell);
    }
}
// The constant exists for its initialiser, which registers the scene while the program loads,
// before any test asks for it.
const bool registeredBoard = SceneManager::RegisterExtra("FixtureBoard", BuildBoard);

TEST(CallPaths, OperationsTakeVectorsRotationsAndColoursAndNamesTakePaths) {
    // The order of the toggles matters. The second cell goes on first, so when "toggle Cell on"
    // turns on cells[0], the bare name must have reached the first. The number given to Seek is
    // 2^53, up to which a double holds every whole number exactly. SetIsOn is called with and
    // without the component's name in the path.
    auto r = RunScenario(R"(
scene FixtureBoard
call @Board.Place "1 2.5 -3"
expect @Board.at 1 2.5 -3
call @Board.Turn "0 0.7071068 0 0.7071068"
expect @Board.turn 0 0.7071068 0 0.7071068
call @Board.Tint "1 0 0 0.5"
expect @Board.tint 1 0 0 0.5
call @Board.Seek 9007199254740992
expect @Board.frame 9007199254740992
toggle @Board.cells[1] on
expect @Board.cells[1].Toggle.isOn true
expect @Board.cells[0].Toggle.isOn false
toggle Cell on
expect @Board.cells[0].Toggle.isOn true
call @Board.cells[1].Toggle.SetIsOn false
expect @Board.cells[1].Toggle.isOn false
call @Board.cells[1].SetIsOn true
expect @Board.cells[1].Toggle.isOn true
call Board.Place "0 0 0"
expect @Board.at 0 0 0
call Board.Board.Scale 2
expect @Board.scale 2
)");
    EXPECT_EQ(r.status, 0) << r.err;
}

struct BadCall {
    const char* name;
    const char* line;
    // Must be the start of the message, because the test joins it directly to the position
    // "test.scenario:2: ".
    const char* why;
};

class CallRefused : public ::testing::TestWithParam<BadCall> {};

// Refused before any frame, at its line, with status 2.
TEST_P(CallRefused, BeforeAnyFrame) {
    auto r = RunScenario(std::string("scene FixtureBoard\n") + GetParam().line + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(std::string("test.scenario:2: ") + GetParam().why));
    EXPECT_EQ(r.out, "");
}

// 40000 is past the 32767 of Small's int16_t. 9223372036854775807 would fit Seek's int64_t but is
// past 2^53, so it is refused too. Fly can be refused early because no class has it at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallRefused,
    ::testing::Values(
        BadCall{"TooFewNumbers", "call @Board.Place \"1 2\"", "argument 1 must be 3 numbers in one quoted word"},
        BadCall{"NotANumber", "call @Board.Place \"1 2 x\"", "argument 1 must be 3 numbers in one quoted word"},
        BadCall{"BeyondAFloat", "call @Board.Place \"1 2 1e39\"", "argument 1: \"1e39\" is out of range"},
        BadCall{"BeyondAShort", "call @Board.Small 40000",
                "argument 1 is out of range: a whole number from -32768 to 32767"},
        BadCall{"BeyondExactWholeNumbers", "call @Board.Seek 9223372036854775807",
                "argument 1 is out of range: a whole number from -9007199254740992 to 9007199254740992"},
        BadCall{"BeyondLongLong", "call @Board.Seek 99999999999999999999", "argument 1 is out of range"},
        BadCall{"FloatBeyondAFloat", "call @Board.Scale -1e39", "argument 1 is out of range: a number from"},
        BadCall{"NoSuchOperationAnywhere", "call @Board.cells[0].Fly", "no class has an operation Fly"},
        BadCall{"NoOperationWord", "call Board", "\"Board\" is not @CLASS.OPERATION or PATH.OPERATION"},
        BadCall{"PathToNoClass", "toggle @Nothing.cells[0] on", "no class named Nothing"}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return std::string(info.param.name); });

// These lines pass the check because their names exist: Place is an operation of Board, but
// cells[0] has no Board on it, which shows once the scene is built.
TEST(CallPaths, PathsThatLeadNowhereFailWhenTheyRun) {
    for (auto [line, why] : {std::pair{"toggle @Board.cells[5] on", "@Board.cells has 2 entries, no [5]"},
                             std::pair{"call @Board.cells[0].Place \"1 2 3\"",
                                       "nothing at @Board.cells[0] has an operation Place taking these arguments"},
                             std::pair{"click @Board.cells[0]", "no button named @Board.cells[0]"}}) {
        // A fresh run for each line, since a failure ends the run.
        auto r = RunScenario(std::string("scene FixtureBoard\n") + line + "\n");
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_THAT(r.err, HasSubstr(std::string("test.scenario:2: ") + why)) << line;
    }
}

}  // namespace
}  // namespace retablo
