#pragma once
// What the live page sends, read and bounded: each message a JSON object of one `type`,
// with only the fields of that type, every number finite and in range, every text short
// and printable. A message stands for scenario lines (which the program then checks as it
// checks a file's) or for a choice of the page's own (what the panel shows, recording);
// nothing in it names a file.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace retablo::live {

struct PageMessage {
    enum Kind {
        Lines,      // input: the scenario lines in `lines`
        Touch,      // a touch: `lines` holds it; the program also looks for a control under it
        Text,       // characters typed, in `text`, for the focused input field
        Key,        // a key that edits the focused field: `text` "Backspace" or "Enter"
        Select,     // the panel shows the object or field at `path`
        Expect,     // the recording gains an expect for the value at `path`
        Record,     // the page asks for the session so far, as a scenario
    };
    Kind kind = Lines;
    std::vector<std::string> lines;
    std::string text, path;
    // For a touch.
    std::string phase;
    int finger = 0;
    double x = 0, y = 0;
};

// Fingers a page may use, and the longest texts it may send.
constexpr int kMaxFingers = 10;
constexpr size_t kMaxName = 200, kMaxText = 1000, kMaxPath = 400;
// The phone stays this near the world's origin (metres).
constexpr double kMaxDistance = 10000;
// The largest screen a page may pick (pixels each way).
constexpr int kMaxScreenSide = 4096;

// Reads one message against the screen's size; false, with why, for one that is refused.
bool ReadPageMessage(std::string_view text, int screenWidth, int screenHeight, PageMessage& out,
                     std::string& why);

// The session so far as a scenario: every input line applied, with the frames between them.
class Recording {
public:
    void Header(std::string line) { text_ += line + "\n"; }
    void Add(long frame, const std::string& line) {
        if (frame > last_) text_ += "frames " + std::to_string(frame - last_) + "\n";
        last_ = std::max(last_, frame);
        text_ += line + "\n";
    }
    void StartAt(long frame) { last_ = frame; }
    // Valid at any frame: the frames since the last input close it.
    std::string Text(long frame) const {
        std::string t = text_;
        if (frame > last_) t += "frames " + std::to_string(frame - last_) + "\n";
        return t;
    }
    size_t size() const { return text_.size(); }

private:
    std::string text_;
    long last_ = 0;
};

// The scenario line of a touch.
std::string TouchLine(std::string_view phase, double x, double y, int finger);

// A text as one scenario word: quoted, with \\, \", \n and \t escaped.
std::string QuoteWord(std::string_view text);

}  // namespace retablo::live
