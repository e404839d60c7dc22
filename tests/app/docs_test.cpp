// The language's reference in docs/ lists the commands as they are registered.
#include "app/Scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace retablo {

// Holds the command table in docs/scenario-language.md to the text that CommandTableMarkdown()
// builds. The test cuts out what lies between two marker comments and compares it; when
// RETABLO_WRITE_DOCS is set and not empty, it writes the generated text there instead and returns
// before comparing.
std::string CommandTableMarkdown();

namespace {

TEST(Docs, TheCommandTableIsTheRegistrysOwn) {
    const std::string path = RETABLO_SOURCE_DIR "/docs/scenario-language.md";
    std::ifstream in(path, std::ios::binary);
    std::string doc{std::istreambuf_iterator<char>(in), {}};
    const std::string begin = "<!-- commands -->\n", end = "<!-- end of commands -->";
    const size_t from = doc.find(begin), to = doc.find(end);
    ASSERT_NE(from, std::string::npos) << path;
    ASSERT_NE(to, std::string::npos) << path;
    // The begin marker includes its newline, so the cut starts on the next line and a rewrite
    // leaves both markers standing.
    const std::string table = doc.substr(from + begin.size(), to - from - begin.size());
    if (const char* write = std::getenv("RETABLO_WRITE_DOCS"); write && *write) {
        doc.replace(from + begin.size(), table.size(), CommandTableMarkdown());
        std::ofstream(path, std::ios::binary) << doc;
        return;
    }
    EXPECT_EQ(table, CommandTableMarkdown())
        << path << " lists other commands than the program has; write it again with "
        << "RETABLO_WRITE_DOCS=1 retablo_tests --gtest_filter='Docs.*'";
}

}  // namespace
}  // namespace retablo
