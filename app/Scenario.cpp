/*
 * Splits scenario text into words, looks each command up in a table filled by registration, and
 * runs the resulting actions against the engine. A whole scenario is read and checked before its
 * first action runs, so one bad line keeps the rest from running; typed input is read and run line
 * by line. Both ways go through Read, which turns a line into a Step, and Execute, which runs it
 * and turns a thrown ScenarioFailure into a status. ReadAll or BeginTyped must come before Read,
 * since they set the file, folder, frame duration and first frames line that it uses. The command
 * table, engine, ID seed and timeline output are shared by the whole process.
 */
#include "app/Scenario.h"

#include "app/Suggest.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timeline.h"
#include "platform/storage/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <istream>
#include <map>
#include <ostream>

namespace retablo {

// ---- Words ----

bool SplitLine(std::string_view line, int number, ScenarioLine& out, std::string& why) {
    // The whole line is replaced here, so a caller that sets dt or folder must do it after the
    // split, as Read does.
    out = ScenarioLine{};
    out.number = number;
    size_t i = 0, end = line.size();
    // The carriage return counts as space, so lines ending in CRLF split like those ending in LF.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < end) {
        while (i < end && space(line[i])) ++i;
        // A # opens a comment only where a word could start: "a #b" is one word and a comment,
        // while "a#b" is a single word.
        if (i >= end || line[i] == '#') break;
        Word w;
        // For a quoted word this is the offset of the opening quote, so text cut from the source
        // keeps its quotes.
        w.start = i;
        if (line[i] == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < end) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    // A backslash as the last character leaves closed false, so it is reported as
                    // an unclosed word.
                    if (i >= end) break;
                    char e = line[i++];
                    switch (e) {
                        case 'n': w.text += '\n'; break;
                        case 't': w.text += '\t'; break;
                        case '"': w.text += '"'; break;
                        case '\\': w.text += '\\'; break;
                        default:
                            why = std::string("unknown escape \\") + e + " in a quoted word";
                            return false;
                    }
                } else {
                    w.text += c;
                }
            }
            if (!closed) {
                why = "a quoted word is not closed";
                return false;
            }
            // "a"b is refused rather than read as two words; "a"#note passes, and the comment
            // starts at the #.
            if (i < end && !space(line[i]) && line[i] != '#') {
                why = "a quoted word must be followed by a space";
                return false;
            }
        } else {
            while (i < end && !space(line[i])) w.text += line[i++];
        }
        out.words.push_back(std::move(w));
    }
    // Here i stands at the # or at the end of the line. For `dt 0.5 # slow` the source is `dt 0.5
    // ` with its last space, which RestFrom trims.
    out.source = std::string(line.substr(0, i));
    return true;
}

std::string ScenarioLine::RestFrom(size_t i) const {
    // Argument i is word i + 1, since word 0 is the command; past the last argument the rest is
    // empty.
    if (i + 1 >= words.size()) return "";
    const Word& first = words[i + 1];
    if (first.quoted && i + 2 == words.size()) return first.text;
    // Cutting from the source keeps quotes, escapes and inner spacing as typed: for `x "a b"  c`,
    // RestFrom(0) gives `"a b"  c`.
    std::string rest = source.substr(first.start);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    return rest;
}

std::string ScenarioLine::FilePath(const std::string& written) const {
    if (folder.empty() || written.empty() || written.front() == '/') return written;
    const std::string near = folder + "/" + written;
    struct stat st;
    // lstat does not follow a link, so a link whose target is gone still counts as being there.
    return ::lstat(near.c_str(), &st) == 0 ? near : written;
}

std::string ScenarioLine::OutputPath(const std::string& written) const {
    if (folder.empty() || written.empty() || written.front() == '/') return written;
    const std::string near = folder + "/" + written;
    // The folder is tested, not the file, which may not exist yet: with folder "s" and "out/a.txt"
    // written, "s/out" must be a directory.
    const std::string into = near.substr(0, near.rfind('/'));
    struct stat st;
    return ::stat(into.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? near : written;
}

bool ParseNumber(const std::string& word, double& out) {
    std::string_view s = word;
    // std::from_chars takes no leading plus, so it is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole word must be used up, and "inf" and "nan", which from_chars reads, are refused.
    // For "12x" the result is false although out already holds 12, so out counts only on true.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Unlike ParseNumber this takes no leading plus. As there, out may be changed even when the result
// is false.
bool ParseInteger(const std::string& word, long& out) {
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return !word.empty() && ec == std::errc() && p == word.data() + word.size();
}

Reading ReadInteger(const std::string& word, long long lo, long long hi, long long& out) {
    std::string_view s = word;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return Reading::NotANumber;
    long long n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // On overflow from_chars still moves p past all the digits, so this test tells a malformed
    // word from a number too big for the type: "9x" is NotANumber, twenty nines go on to
    // OutOfRange.
    if (p != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return Reading::NotANumber;
    if (ec == std::errc::result_out_of_range || n < lo || n > hi) return Reading::OutOfRange;
    // Written on success alone, so the caller's value survives a refusal.
    out = n;
    return Reading::Ok;
}

Reading ReadNumber(const std::string& word, double lo, double hi, double& out) {
    std::string_view s = word;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return Reading::NotANumber;
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (p != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range) || std::isnan(d))
        return Reading::NotANumber;
    // "1e999" does not fit a double and comes back as OutOfRange; "inf" does parse, and is refused
    // here when hi is finite.
    if (ec == std::errc::result_out_of_range || !(d >= lo && d <= hi)) return Reading::OutOfRange;
    out = d;
    return Reading::Ok;
}

// With whole set, both bounds must fit a long long, since they are cast to it.
std::string RangeText(bool whole, double lo, double hi) {
    if (whole)
        return "a whole number from " + std::to_string(static_cast<long long>(lo)) + " to " +
               std::to_string(static_cast<long long>(hi));
    return "a number from " + FormatNumber(lo) + " to " + FormatNumber(hi);
}

// A usable cap is returned even when why is filled: the text is then a warning that the default
// was taken, not a failure.
size_t MaxScenarioBytes(std::string& why) {
    why.clear();
    const std::string text = Settings::Get(kMaxScenarioBytesSetting, std::to_string(kDefaultMaxScenarioBytes));
    size_t bytes = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    // "64k" stops before its end, "-1" does not parse as an unsigned number, and 0 would refuse
    // every scenario with a byte in it; all three fall back to the default.
    if (ec != std::errc() || end != text.data() + text.size() || bytes == 0) {
        why = fmt::format("RETABLO_{}: \"{}\" is not a number of bytes above 0; using {}", kMaxScenarioBytesSetting,
                          text, kDefaultMaxScenarioBytes);
        return kDefaultMaxScenarioBytes;
    }
    return bytes;
}

std::string TooLarge(size_t maxBytes) { return fmt::format("too large (over {} bytes)", maxBytes); }

bool ReadScenarioFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open the scenario file: ") + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    // Never more than one byte past the cap is read, so an endless file (/dev/zero) ends.
    for (;;) {
        // With a cap of 10 and 10 bytes held, room is 1: one more byte proves the file too large,
        // and end of file proves it fits. Asking for 0 bytes would look like end of file.
        const size_t room = maxBytes + 1 - text.size();
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, room));
        // A signal that interrupts the read is no error; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The reason is taken before close, which may change errno. A folder can be opened for
            // reading, so it is refused here and not at open.
            why = std::string("cannot read the scenario file: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > maxBytes) {
            ::close(fd);
            text.clear();
            // clear alone keeps the capacity, which may be as large as the cap.
            text.shrink_to_fit();
            why = TooLarge(maxBytes);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// ---- Command table ----

namespace {
struct CommandTable {
    // std::less<> lets FindCommand search with a string_view without building a string.
    std::map<std::string, CommandInfo, std::less<>> commands;
    std::map<std::string, std::string, std::less<>> registeredAt;  // source file of each
};
CommandTable& Table() {
    // Made on first use, so that a registration from another source file's static initialiser
    // finds it whatever order those run in.
    static CommandTable table;
    return table;
}
std::map<std::string, CommandInfo, std::less<>>& Commands() { return Table().commands; }
}  // namespace

bool RegisterCommand(CommandInfo command, SourceSite where) {
    // Copied because command is moved from below while its name is still needed as the key.
    std::string name = command.name;
    // try_emplace leaves an existing entry alone, so on a clash the iterator gives the source file
    // that registered the name first.
    auto [it, added] = Table().registeredAt.try_emplace(name, where.file_name());
    if (!added)
        StopAtStartUp("two scenario commands are named " + name + ": one in " + it->second + ", one in " +
                      where.file_name());
    Commands().emplace(name, std::move(command));
    // The value lets a static constant be initialised by the call, which is how registration runs
    // before main.
    return true;
}

const CommandInfo* FindCommand(std::string_view name) {
    auto it = Commands().find(name);
    // The pointer outlives later registrations, since a std::map does not move its elements.
    return it == Commands().end() ? nullptr : &it->second;
}

std::vector<const CommandInfo*> AllCommands() {
    std::vector<const CommandInfo*> out;
    // The map's order makes the list sorted by name.
    for (auto& [n, c] : Commands()) out.push_back(&c);
    return out;
}

std::string Count(const ScenarioLine& l, size_t min, size_t max) {
    // The line must have its command word: argc is the word count less one and would wrap on an
    // empty line.
    if (l.argc() < min || l.argc() > max) {
        if (min == max) return l.command() + " takes " + std::to_string(min) + (min == 1 ? " argument" : " arguments");
        return l.command() + " takes " + std::to_string(min) + " to " + std::to_string(max) + " arguments";
    }
    return "";
}

// ---- Runner ----

ScenarioRunner::ScenarioRunner(RunOptions options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err) {
    Engine::Reset();
    // Without a seed this hands SeedIds an empty optional, the same state the destructor restores.
    storage::SeedIds(options_.seed);
    Timeline::SetOutput(&out_, options_.json);
    Timeline::CaptureLog();
}

ScenarioRunner::~ScenarioRunner() {
    // What the teardown logs is no part of the run.
    Timeline::SetOutput(nullptr, false);
    // Comes after the output is detached above, so that what the reset writes to the timeline does
    // not reach out_.
    Engine::Reset();
    storage::SeedIds(std::nullopt);
}

void ScenarioRunner::RunFrame() {
    // RunFrames and RunFor both step through RunFrame, so the video sees each of their frames,
    // with the dt in force at that moment.
    if (pictures_) pictures_->BeforeFrame(options_.dt);
    Engine::Instance().RunFrame(options_.dt);
}

void ScenarioRunner::RunFrames(long n) {
    for (long i = 0; i < n; ++i) RunFrame();
}

bool ScenarioRunner::StartPictures() {
    const PictureOptions& p = options_.pictures;
    // With nothing asked for, pictures_ stays null, and the other uses of it test for that.
    if (p.shots.empty() && p.video.empty()) return true;
    // The pictures take their name from file_, so ReadAll or BeginTyped must have set it.
    pictures_ = std::make_unique<RunPictures>(p, file_, err_);
    return pictures_->Start();
}

int ScenarioRunner::FinishPictures(int status) {
    if (!pictures_) return status;
    status = pictures_->Finish(status);
    // Once let go, a second call hands the status back unchanged.
    pictures_.reset();
    return status;
}

void ScenarioRunner::RunFor(double seconds) {
    // The loop below runs while the clock is more than 1e-9 short of this time, so rounding in the
    // summed frame times does not add a frame. Where the clock moves by dt, 0.05 seconds at a dt
    // of 0.02 takes 3 frames and ends at 0.06: the last frame is not cut short.
    const double until = Time::time() + seconds;
    // Checked to need at most kMaxFramesPerCommand frames; the count keeps it so even where
    // the clock could not advance.
    for (long long n = 0; Time::time() + 1e-9 < until && n <= kMaxFramesPerCommand; ++n) RunFrame();
}

void ScenarioRunner::EnsureScene() {
    if (Engine::Instance().activeScene()) return;
    auto list = SceneManager::BuildList();
    // Status 2, as the scenario cannot go on; Execute catches this because it calls EnsureScene
    // inside its try block.
    if (list.empty()) throw ScenarioFailure(2, "the build list holds no scene");
    Engine::Instance().LoadSceneNow(list.front());
}

void ScenarioRunner::Expect(bool held, const std::string& expected, const std::string& got, const std::string& path) {
    if (held) return;
    ScenarioFailure f(1, "expected " + expected + ", got " + got);
    f.expected = expected;
    f.got = got;
    f.path = path;
    // Ends the command's action at once; Execute turns it into the record, the message and status
    // 1.
    throw f;
}

namespace {
// The path a refused line reads, for its error record: `expect PATH VALUE` and `dump PATH`.
std::string PathOfLine(std::string_view raw, int number) {
    ScenarioLine l;
    std::string why;
    // A refused line may itself be one that does not split, or have no argument; either way there
    // is no path to report.
    if (!SplitLine(raw, number, l, why) || l.words.size() < 2) return {};
    const std::string& c = l.command();
    if (c == "dump") return l.arg(0);
    // The first argument of expect is a path unless it is one of the keywords below, as in `expect
    // log`.
    if (c != "expect") return {};
    for (std::string_view keyword : {"log", "error", "no-log", "popup", "no-popup"})
        if (l.arg(0) == keyword) return {};
    return l.arg(0);
}
}  // namespace

void ScenarioRunner::Record(const char* kind, int line, const std::string& message, const ScenarioFailure* failure) {
    if (!options_.json) return;
    nlohmann::ordered_json j;
    j["kind"] = kind;
    j["file"] = file_;
    if (line > 0) j["line"] = line;
    if (failure && !failure->path.empty()) j["path"] = failure->path;
    // A status 2 failure compared nothing, so its record has no expected or got.
    if (failure && failure->status == 1) {
        j["expected"] = failure->expected;
        j["got"] = failure->got;
    }
    j["message"] = message;
    // Scenario text may hold bytes that are not valid UTF-8, on which dump throws by default; here
    // they are replaced, and the record stays one line.
    out_ << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void ScenarioRunner::RecordRefused(std::string_view raw, int line, const std::string& why) {
    ScenarioFailure refused(2, why);
    // The line is split a second time for its path, which is needed only in the JSON record.
    if (options_.json) refused.path = PathOfLine(raw, line);
    Record("error", line, why, &refused);
}

int ScenarioRunner::Finish(int status) {
    if (!options_.json) return status;
    nlohmann::ordered_json j;
    j["result"] = status == 0 ? "passed" : status == 1 ? "failed" : "error";
    j["frames"] = Time::frameCount();
    j["time"] = Time::time();
    out_ << j.dump() << '\n';
    // Flushed before the stream is tested, so that a write error still waiting in the buffer
    // changes the status to 2.
    out_.flush();
    return out_ ? status : 2;
}

// A line read and checked: what its command does, and when.
struct ScenarioRunner::Step {
    int number = 0;
    bool setting = false;   // may run before the first scene loads
    bool loadsScene = false;
    Action action;          // empty for a line without a command
};

std::string CheckDt(const std::string& word, double& out) {
    // Parsed into a local, so out keeps its old value when the word is refused.
    double d;
    if (!ParseNumber(word, d)) return "\"" + word + "\" is not a number";
    if (d <= 0) return "\"" + word + "\" must be more than 0";
    if (d < kMinDt || d > kMaxDt) return "\"" + word + "\" is out of range: a frame lasts from 0.000001 to 10 seconds";
    out = d;
    return "";
}

std::string ReadSeed(const std::string& word, std::uint64_t& out) {
    const bool negative = word.starts_with('-');
    const std::string_view digits = std::string_view(word).substr(negative ? 1 : 0);
    // Digits are checked by hand to choose the message: "-5" is a whole number out of range, while
    // "abc", "-" and "+5" are not whole numbers.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return "\"" + word + "\" is not a whole number";
    // With digits alone left, from_chars can fail only by overflow, as 18446744073709551616 does.
    if (negative || std::from_chars(digits.data(), digits.data() + digits.size(), out).ec != std::errc{})
        return "\"" + word + "\" is out of range: a seed is a whole number from 0 to 18446744073709551615";
    return "";
}

void ScenarioRunner::SetSeed(std::uint64_t seed) {
    // Read refuses a seed after `frames` or `wait` lines; this also covers frames that were run in
    // some other way.
    if (Time::frameCount() > 0)
        throw ScenarioFailure(2, "seed comes before the first frame: " + std::to_string(Time::frameCount()) +
                                     " frames have run");
    // A seed in the options was already applied by the constructor, so the scenario's is passed
    // over without an error.
    if (!options_.seed) storage::SeedIds(seed);
}

bool ScenarioRunner::Read(std::string_view raw, int number, Step& out, std::string& why) {
    ScenarioLine line;
    if (!SplitLine(raw, number, line, why)) return false;
    // The duration as set by the lines read so far, not options_.dt, which changes only when a dt
    // action runs.
    line.dt = readingDt_;
    line.folder = folder_;
    out = Step{};
    out.number = number;
    // A blank or comment line is well formed; its empty action tells the callers to skip it.
    if (line.words.empty()) return true;
    const CommandInfo* command = FindCommand(line.command());
    if (!command) {
        std::vector<std::string> names;
        for (const CommandInfo* c : AllCommands()) names.push_back(c->name);
        why = "unknown command \"" + line.command() + "\"" + DidYouMean(line.command(), names);
        return false;
    }
    Checked checked = command->check(line);
    if (!checked.ok()) {
        why = checked.why();
        if (!command->usage.empty()) why += " (usage: " + command->usage + ")";
        return false;
    }
    // A seed after frames have run would not decide what they chose: refused before any runs.
    if (command->name == "seed" && readingFramesLine_) {
        why = "seed comes before the first frame (line " + std::to_string(readingFramesLine_) + " runs frames)";
        return false;
    }
    if ((command->name == "frames" || command->name == "wait") && !readingFramesLine_) readingFramesLine_ = number;
    out.setting = command->setting;
    // Execute does not load the build list's first scene ahead of this command, which loads one
    // itself.
    out.loadsScene = command->name == "scene";
    // Later lines are checked against the frame duration this one sets (`wait` is bounded
    // by the frames it runs).
    if (command->name == "dt") CheckDt(line.arg(0), readingDt_);
    out.action = std::move(checked.action());
    return true;
}

bool ScenarioRunner::Written(int number) {
    if (out_) return true;
    err_ << file_ << ':' << number << ": cannot write to standard output\n";
    return false;
}

int ScenarioRunner::Execute(Step& step) {
    try {
        // Any step but a setting or a scene load needs a scene, so the first such step brings in
        // the default one.
        if (!step.setting && !step.loadsScene) EnsureScene();
        step.action(*this);
    } catch (const ScenarioFailure& f) {
        // The record is written and flushed before the message goes to err_, so the two come out
        // in that order where both streams share a terminal.
        Record(f.status == 1 ? "failure" : "error", step.number, f.what(), &f);
        out_.flush();
        err_ << file_ << ':' << step.number << ": " << f.what() << '\n';
        // Taken while the screen still shows the state that failed the expectation; status 2
        // errors get no picture.
        if (f.status == 1 && pictures_) pictures_->FailedExpect(step.number);
        return f.status;
    }
    return Written(step.number) ? 0 : 2;
}

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

int ScenarioRunner::ReadAll(std::string_view text, const std::string& fileName, std::vector<Step>& steps) {
    file_ = fileName;
    folder_ = std::filesystem::path(fileName).parent_path().string();
    readingDt_ = options_.dt;
    readingFramesLine_ = 0;
    // Left in place, the mark would join the first word, and the command there would be unknown.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    int number = 0, bad = 0;
    size_t pos = 0;
    // The test is <= so that the text after a final newline counts as a line: "a\nb\n" has three,
    // the last one empty. An empty text is one empty line.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        ++number;
        Step step;
        std::string why;
        if (!Read(raw, number, step, why)) {
            RecordRefused(raw, number, why);
            err_ << file_ << ':' << number << ": " << why << '\n';
            // Reading goes on after a bad line, so a single pass reports them all.
            ++bad;
        } else if (step.action) {
            // Lines without a command leave no step, but they were counted, so each step keeps its
            // true line number.
            steps.push_back(std::move(step));
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return bad;
}

int ScenarioRunner::CheckText(std::string_view text, const std::string& fileName) {
    std::vector<Step> steps;
    return ReadAll(text, fileName, steps) ? 2 : 0;
}

int ScenarioRunner::RunText(std::string_view text, const std::string& fileName) {
    std::vector<Step> steps;
    // Bad lines end the run before StartPictures, so they leave no picture files begun.
    if (ReadAll(text, fileName, steps)) return Finish(2);
    if (!StartPictures()) return Finish(2);
    int failed = 0;
    for (auto& step : steps)
        if (int status = Execute(step)) {
            // keepGoing covers failed expectations only; a status 2 ends the run even with it set.
            if (status != 1 || !options_.keepGoing) return Finish(FinishPictures(status));
            failed = 1;
        }
    // Pictures close first because they can turn a 0 into a 2, and the last record must carry the
    // final status.
    return Finish(FinishPictures(failed));
}

namespace {
// One line of standard input, counted against what may still be read: an endless line ends
// at the budget, as a file ends at its cap.
bool ReadLine(std::istream& in, std::string& line, size_t& budget) {
    line.clear();
    // Reading the buffer one character at a time takes nothing past the newline and lets each byte
    // be counted.
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    while (budget) {
        const int c = buffer->sbumpc();
        if (c == std::istream::traits_type::eof()) {
            // Reading through the buffer does not touch the stream's state, so the end is marked
            // by hand. A last line without a newline is still returned.
            in.setstate(std::ios::eofbit);
            return any;
        }
        // The newline is counted too, as it would be in a file's size.
        --budget;
        any = true;
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    // The budget ran out within a line, which is whole only if the input ends right there: with 5
    // bytes left, "abcde" at the end of input is a line, while "abcdef" gives false. sgetc only
    // peeks, so RunLines can make the same test.
    return any && buffer->sgetc() == std::istream::traits_type::eof();
}
}  // namespace

bool ScenarioRunner::BeginTyped(const std::string& fileName) {
    file_ = fileName;
    // With no folder, names of files are taken as written, from the current folder.
    folder_.clear();
    readingDt_ = options_.dt;
    readingFramesLine_ = 0;
    return StartPictures();
}

int ScenarioRunner::EndTyped(int status) { return Finish(FinishPictures(status)); }

int ScenarioRunner::RunTyped(const std::string& raw, int number) {
    Step step;
    std::string why;
    if (!Read(raw, number, step, why)) {
        RecordRefused(raw, number, why);
        err_ << file_ << ':' << number << ": " << why << '\n';
        return 2;
    }
    if (!step.action) return 0;
    return Execute(step);
}

int ScenarioRunner::RunInteractive(std::istream& in, const std::string& fileName, const AcceptedLine& accepted) {
    // Start has failed, so the pictures are not finished; only the last record is written.
    if (!BeginTyped(fileName)) return Finish(2);
    return EndTyped(RunLines(in, accepted));
}

int ScenarioRunner::RunLines(std::istream& in, const AcceptedLine& accepted) {
    int number = 0, status = 0;
    size_t budget = options_.maxBytes;
    for (std::string raw; ReadLine(in, raw, budget);) {
        ++number;
        if (number == 1 && std::string_view(raw).starts_with(kByteOrderMark)) raw.erase(0, kByteOrderMark.size());
        const int s = RunTyped(raw, number);
        // Status 2 lines are held back; a failed expect is passed on before the session ends, and
        // so are blank and comment lines, whose status is 0.
        if (accepted && s != 2) accepted(raw);
        if (s == 1) return 1;
        // A bad line does not stop the session, but its 2 stays: a later line that returns 0 does
        // not clear it.
        if (s) status = s;
        if (!out_) return 2;  // the output is gone: nothing more can be seen
    }
    // Using the budget up exactly is allowed; it is an error only when more input follows.
    if (!budget && in.rdbuf()->sgetc() != std::istream::traits_type::eof()) {
        Record("error", 0, TooLarge(options_.maxBytes));
        err_ << file_ << ": " << TooLarge(options_.maxBytes) << '\n';
        return 2;
    }
    return status;
}

}  // namespace retablo
