// Text on one line for people to read: every escape reads one way only.
#include "platform/engine/Timeline.h"

#include <gtest/gtest.h>

namespace retablo {
namespace {

TEST(EscapeLine, WritesControlsAndBackslashesSoEachReadsOneWay) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ñ", "plain ñ"},
        {"two\nlines\tand\rmore", "two\\nlines\\tand\\rmore"},
        {"\x1b[2J\x7f\xc2\x9b", "\\u001b[2J\\u007f\\u009b"},
        // A literal backslash and n is not a line break, and C:\ stays a path.
        {"back\\nslash", "back\\\\nslash"},
        {"C:\\maps\\", "C:\\\\maps\\\\"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeLine(text), shown) << text;
}

}  // namespace
}  // namespace retablo
