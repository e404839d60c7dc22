// What the live page may send: every message read into scenario lines that the command table
// accepts, or refused with why; nothing a page sends becomes a line it did not mean.
#include "app/Scenario.h"
#include "app/ServeInput.h"
#include "tests/CaseName.h"

#include <gtest/gtest.h>

namespace retablo::live {
namespace {

// A message as the page sends it, and the exact scenario lines it must turn into.
struct Good {
    std::string name, message;
    std::vector<std::string> lines;
};

class PageMessageGood : public ::testing::TestWithParam<Good> {};

// Checks twice: first the text of the lines, then that the scenario's own parser and command check
// take them. A change to a command's arguments therefore fails here even if the converter was left
// alone.
TEST_P(PageMessageGood, BecomesTheLinesAScenarioWouldHold) {
    PageMessage m;
    std::string why;
    // 360 by 640 is the screen that touch positions are measured against in both suites.
    ASSERT_TRUE(ReadPageMessage(GetParam().message, 360, 640, m, why)) << why;
    EXPECT_EQ(m.lines, GetParam().lines);
    for (const std::string& text : m.lines) {
        ScenarioLine line;
        ASSERT_TRUE(SplitLine(text, 1, line, why)) << text << ": " << why;
        // The line's first word picks the command, and that command's own check then judges the
        // arguments.
        const CommandInfo* command = FindCommand(line.command());
        ASSERT_NE(command, nullptr) << text;
        Checked checked = command->check(line);
        EXPECT_TRUE(checked.ok()) << text << ": " << checked.why();
    }
}

// The far corner shows that limits are inclusive: x 360, y 640 and finger 9 pass, while the
// refused cases have 361 and 10. The target's name holds a space and so must come out quoted. A
// new screen size is not bound by the current one.
INSTANTIATE_TEST_SUITE_P(Messages, PageMessageGood, ::testing::Values(
    Good{"touch", R"({"type":"touch","phase":"began","x":10.5,"y":0,"finger":0})", {"touch began 10.5 0 0"}},
    Good{"touch at the far corner", R"({"type":"touch","phase":"ended","x":360,"y":640,"finger":9})", {"touch ended 360 640 9"}},
    Good{"device", R"({"type":"device","x":0,"y":1.5,"z":-2,"yaw":90,"pitch":-10,"roll":0})", {"device 0 1.5 -2 90 -10 0"}},
    Good{"target", R"({"type":"target","event":"found","name":"Heart Target"})", {"target found \"Heart Target\""}},
    Good{"tracking", R"({"type":"tracking","status":"Limited"})", {"ar tracking Limited"}},
    Good{"screen", R"({"type":"screen","width":720,"height":1280})", {"screen 720 1280"}}),
    testing::ByName());

// A message that must be refused.
struct Bad {
    std::string name, message, why;  // a part of why
};

class PageMessageBad : public ::testing::TestWithParam<Bad> {};

TEST_P(PageMessageBad, IsRefusedWithWhy) {
    PageMessage m;
    std::string why;
    EXPECT_FALSE(ReadPageMessage(GetParam().message, 360, 640, m, why));
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
    // A refusal leaves no lines behind, so a caller cannot run half a message.
    EXPECT_TRUE(m.lines.empty());
}

// One character past the limit, the shortest name that must be refused for its length.
const std::string kLong(kMaxName + 1, 'a');

// A message must have exactly the fields of its type, so both an extra and a missing one are
// refused. Numbers are tested just past a limit where there is one: x 361 on a width of 360, yaw
// 361, finger 10. In the name with a line break, the \n is JSON's escape and becomes a real break
// once parsed, which would split the scenario line in two.
INSTANTIATE_TEST_SUITE_P(Messages, PageMessageBad, ::testing::Values(
    Bad{"not json", "touch began 1 1", "not JSON"},
    Bad{"truncated", R"({"type":"touch","phase":)", "not JSON"},
    Bad{"an array", R"([1,2])", "not an object"},
    Bad{"no type", R"({"phase":"began"})", "not an object with a type"},
    Bad{"a type that is a number", R"({"type":3})", "not an object with a type"},
    Bad{"a scenario line", R"({"type":"line","text":"shot /etc/passwd"})", "unknown message type"},
    Bad{"a file by another name", R"({"type":"world","file":"/etc/passwd"})", "unknown message type"},
    Bad{"an extra field", R"({"type":"tracking","status":"Tracking","file":"x"})", "a field \"file\""},
    Bad{"a missing field", R"({"type":"touch","phase":"began","x":1,"y":1})", "without \"finger\""},
    Bad{"a phase unknown", R"({"type":"touch","phase":"hover","x":1,"y":1,"finger":0})", "not one of"},
    Bad{"off the screen", R"({"type":"touch","phase":"began","x":361,"y":1,"finger":0})", "\"x\" is out of range"},
    Bad{"below the screen", R"({"type":"touch","phase":"began","x":1,"y":-0.5,"finger":0})", "\"y\" is out of range"},
    Bad{"a number as a text", R"({"type":"touch","phase":"began","x":"1","y":1,"finger":0})", "\"x\" is not a number"},
    Bad{"a finger too many", R"({"type":"touch","phase":"began","x":1,"y":1,"finger":10})", "\"finger\" is out of range"},
    Bad{"half a finger", R"({"type":"touch","phase":"began","x":1,"y":1,"finger":0.5})", "not a whole number"},
    Bad{"a huge number", R"({"type":"device","x":1e308,"y":0,"z":0,"yaw":0,"pitch":0,"roll":0})", "\"x\" is out of range"},
    Bad{"an angle past a turn", R"({"type":"device","x":0,"y":0,"z":0,"yaw":361,"pitch":0,"roll":0})", "\"yaw\" is out of range"},
    Bad{"a null", R"({"type":"device","x":null,"y":0,"z":0,"yaw":0,"pitch":0,"roll":0})", "\"x\" is not a number"},
    Bad{"a target event unknown", R"({"type":"target","event":"loaded","name":"A"})", "not one of"},
    Bad{"a target name too long", R"({"type":"target","event":"found","name":")" + kLong + R"("})", "longer than"},
    Bad{"a target name with a line break", R"({"type":"target","event":"found","name":"A\nshot x.png"})", "control character"},
    Bad{"an empty target name", R"({"type":"target","event":"found","name":""})", "is empty"},
    Bad{"a screen of no pixels", R"({"type":"screen","width":0,"height":640})", "out of range"},
    Bad{"a screen too large", R"({"type":"screen","width":100000,"height":640})", "out of range"},
    Bad{"a screen of half pixels", R"({"type":"screen","width":360.5,"height":640})", "whole pixels"},
    Bad{"a key unknown", R"({"type":"key","key":"F5"})", "not one of"},
    Bad{"an empty text", R"({"type":"text","text":""})", "is empty"},
    Bad{"a tracking status unknown", R"({"type":"tracking","status":"tracking; shot x"})", "not one of"},
    Bad{"a recording with a file", R"({"type":"recording","file":"/tmp/x"})", "a field \"file\""}),
    testing::ByName());

TEST(PageMessage, QuotedTextsReadBackAsTheyWereSent) {
    // Quotes, backslashes and what would start a comment stay inside the one word.
    for (const std::string name : {R"(a "b" c)", R"(back\slash\)", "# not a comment", "tail \\\""}) {
        ScenarioLine line;
        std::string why;
        // QuoteWord and SplitLine must undo each other. A name that ends in a backslash is the
        // hard case: left as it is, the backslash would escape the closing quote.
        ASSERT_TRUE(SplitLine("target found " + QuoteWord(name), 1, line, why)) << why;
        // Two arguments, "found" and the name. A quote or space that broke out of the word would
        // change the count, and a # would cut the line short.
        ASSERT_EQ(line.argc(), 2u) << name;
        EXPECT_EQ(line.arg(1), name);
    }
}

TEST(Recording, CountsTheFramesBetweenInputsAndEndsOnTheLastFrame) {
    Recording r;
    r.Header("screen 360 640");
    // Frames are counted from here, so inputs at frame 5 come right after the header with no
    // frames line before them.
    r.StartAt(5);
    r.Add(5, "touch began 1 1 0");
    r.Add(5, "device 0 1 0");
    // One frame after the previous input, so a "frames 1" goes in between. The two inputs at frame
    // 5 have nothing between them.
    r.Add(6, "touch ended 1 1 0");
    // The last input is on the last frame, so no frames line follows it.
    EXPECT_EQ(r.Text(6), "screen 360 640\ntouch began 1 1 0\ndevice 0 1 0\nframes 1\ntouch ended 1 1 0\n");
    // From frame 6 to frame 9 is 3 frames. Asking again for the text up to 6 gives the same lines,
    // so Text does not use up the recording.
    EXPECT_EQ(r.Text(9), r.Text(6) + "frames 3\n");
}

}  // namespace
}  // namespace retablo::live
