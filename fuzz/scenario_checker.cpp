// Fuzzes the scenario reader and checker: arbitrary bytes are split into words and every
// line is checked as `retablo run` checks a file before its first frame; no frame runs.
// Checking is a function of the text alone: twice the same text gives the same verdict.
#include "app/Scenario.h"

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string_view>

using namespace retablo;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// `world FILE` reads the file as it is checked; arbitrary paths (a FIFO, a device) are not
// what this target is about.
bool ReadsFiles(std::string_view text) {
    size_t pos = 0;
    int number = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        ScenarioLine line;
        std::string why;
        if (SplitLine(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos), ++number,
                      line, why) &&
            !line.words.empty() && line.command() == "world")
            return true;
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (ReadsFiles(text)) return 0;
    static std::ostream nowhere(nullptr);
    static ScenarioRunner runner({}, nowhere, nowhere);
    const int first = runner.CheckText(text, "fuzz.scenario");
    Check(first == 0 || first == 2);
    Check(runner.CheckText(text, "fuzz.scenario") == first);
    return 0;
}
