#include "app/Scenario.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timeline.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <map>
#include <ostream>

namespace retablo {

// ---- Words ----

bool SplitLine(std::string_view line, int number, ScenarioLine& out, std::string& why) {
    out = ScenarioLine{};
    out.number = number;
    size_t i = 0, end = line.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < end) {
        while (i < end && space(line[i])) ++i;
        if (i >= end || line[i] == '#') break;
        Word w;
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
            if (i < end && !space(line[i]) && line[i] != '#') {
                why = "a quoted word must be followed by a space";
                return false;
            }
        } else {
            while (i < end && !space(line[i])) w.text += line[i++];
        }
        out.words.push_back(std::move(w));
    }
    out.source = std::string(line.substr(0, i));
    return true;
}

std::string ScenarioLine::RestFrom(size_t i) const {
    if (i + 1 >= words.size()) return "";
    const Word& first = words[i + 1];
    if (first.quoted && i + 2 == words.size()) return first.text;
    std::string rest = source.substr(first.start);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    return rest;
}

bool ParseNumber(const std::string& word, double& out) {
    std::string_view s = word;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool ParseInteger(const std::string& word, long& out) {
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return !word.empty() && ec == std::errc() && p == word.data() + word.size();
}

// ---- Command table ----

namespace {
struct CommandTable {
    std::map<std::string, CommandInfo, std::less<>> commands;
    std::map<std::string, std::string, std::less<>> registeredAt;  // source file of each
};
CommandTable& Table() {
    static CommandTable table;
    return table;
}
std::map<std::string, CommandInfo, std::less<>>& Commands() { return Table().commands; }
}  // namespace

bool RegisterCommand(CommandInfo command, std::source_location where) {
    std::string name = command.name;
    auto [it, added] = Table().registeredAt.try_emplace(name, where.file_name());
    if (!added)
        StopAtStartUp("two scenario commands are named " + name + ": one in " + it->second + ", one in " +
                      where.file_name());
    Commands().emplace(name, std::move(command));
    return true;
}

const CommandInfo* FindCommand(std::string_view name) {
    auto it = Commands().find(name);
    return it == Commands().end() ? nullptr : &it->second;
}

std::vector<const CommandInfo*> AllCommands() {
    std::vector<const CommandInfo*> out;
    for (auto& [n, c] : Commands()) out.push_back(&c);
    return out;
}

namespace {
// Why a line cannot run, or an empty text.
std::string CheckLine(const ScenarioLine& line) {
    const CommandInfo* command = FindCommand(line.command());
    if (!command) return "unknown command \"" + line.command() + "\"";
    std::string why = command->check ? command->check(line) : "";
    if (!why.empty() && !command->usage.empty()) why += " (usage: " + command->usage + ")";
    return why;
}
}  // namespace

// ---- Runner ----

ScenarioRunner::ScenarioRunner(RunOptions options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err) {
    Engine::Reset();
    Timeline::Reset();
    Timeline::SetOutput(&out_, options_.json);
    Timeline::CaptureLog();
}

ScenarioRunner::~ScenarioRunner() {
    Timeline::SetOutput(nullptr, false);
    Engine::Reset();
}

void ScenarioRunner::RunFrames(long n) {
    for (long i = 0; i < n; ++i) Engine::Instance().RunFrame(options_.dt);
}

void ScenarioRunner::RunFor(double seconds) {
    const double until = Time::time() + seconds;
    while (Time::time() + 1e-9 < until) Engine::Instance().RunFrame(options_.dt);
}

void ScenarioRunner::EnsureScene() {
    if (Engine::Instance().activeScene()) return;
    auto list = SceneManager::BuildList();
    if (list.empty()) throw ScenarioFailure(2, "the build list holds no scene");
    Engine::Instance().LoadSceneNow(list.front());
}

void ScenarioRunner::Expect(bool held, const std::string& expected, const std::string& got) {
    if (!held) throw ScenarioFailure(1, "expected " + expected + ", got " + got);
}

int ScenarioRunner::Execute(const ScenarioLine& line) {
    const CommandInfo* command = FindCommand(line.command());
    try {
        if (!command->setting && line.command() != "scene") EnsureScene();
        command->run(*this, line);
    } catch (const ScenarioFailure& f) {
        out_.flush();
        err_ << file_ << ':' << line.number << ": " << f.what() << '\n';
        return f.status;
    }
    return 0;
}

int ScenarioRunner::RunText(std::string_view text, const std::string& fileName) {
    file_ = fileName;
    std::vector<ScenarioLine> lines;
    int number = 0, bad = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        ++number;
        ScenarioLine line;
        std::string why;
        if (!SplitLine(raw, number, line, why)) {
            err_ << file_ << ':' << number << ": " << why << '\n';
            ++bad;
        } else if (!line.words.empty()) {
            why = CheckLine(line);
            if (!why.empty()) {
                err_ << file_ << ':' << number << ": " << why << '\n';
                ++bad;
            } else {
                lines.push_back(std::move(line));
            }
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    if (bad) return 2;
    for (auto& line : lines)
        if (int status = Execute(line)) return status;
    return 0;
}

int ScenarioRunner::RunInteractive(std::istream& in, const std::string& fileName) {
    file_ = fileName;
    int number = 0, status = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        ScenarioLine line;
        std::string why;
        if (!SplitLine(raw, number, line, why) || (!line.words.empty() && !(why = CheckLine(line)).empty())) {
            err_ << file_ << ':' << number << ": " << why << '\n';
            status = 2;
            continue;
        }
        if (line.words.empty()) continue;
        int s = Execute(line);
        if (s == 1) return 1;
        if (s) status = s;
    }
    return status;
}

}  // namespace retablo
