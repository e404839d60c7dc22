/*
 * Turns one JSON message from the page into a PageMessage, or refuses it with a reason in `why`.
 * ReadPageMessage picks a branch by `type`; the branch first settles the field set with
 * OnlyFields, then reads values through Number, Text and OneOf, which index fields without looking
 * whether they exist, so that order must stay. Touch, device, target, tracking and screen become
 * scenario lines, built with TouchLine and QuoteWord where needed; the other types only set a kind
 * and a text or path.
 */
#include "app/ServeInput.h"

#include "platform/engine/Screen.h"
#include "platform/engine/Value.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

namespace retablo::live {
namespace {

using json = nlohmann::json;

// The message's fields are exactly `type` and these.
bool OnlyFields(const json& j, std::initializer_list<std::string_view> fields, std::string& why) {
    std::set<std::string_view> allowed(fields);
    allowed.insert("type");
    for (auto& [key, value] : j.items())
        if (!allowed.count(key)) {
            why = "a field \"" + key.substr(0, 40) + "\" that a " + j["type"].get<std::string>() + " message has not";
            return false;
        }
    // The first loop refuses extra fields, this one missing ones. Passing both is what lets the
    // readers below index a const object, which nlohmann leaves undefined for an absent key.
    for (std::string_view f : fields)
        if (!j.contains(f)) {
            why = "a " + j["type"].get<std::string>() + " message without \"" + std::string(f) + "\"";
            return false;
        }
    return true;
}

// Both bounds are allowed values. `out` is written before the range check, so after a refusal it
// may hold the refused number.
bool Number(const json& j, const char* field, double lo, double hi, double& out, std::string& why) {
    const json& v = j[field];
    if (!v.is_number()) {
        why = std::string("\"") + field + "\" is not a number";
        return false;
    }
    out = v.get<double>();
    // NaN compares false with both bounds and would slip through them, hence the separate isfinite
    // test.
    if (!std::isfinite(out) || out < lo || out > hi) {
        why = std::string("\"") + field + "\" is out of range: a number from " + FormatNumber(lo) + " to " +
              FormatNumber(hi);
        return false;
    }
    return true;
}

// Printable text of at most `max` bytes (valid UTF-8 is the JSON reader's to check).
bool Text(const json& j, const char* field, size_t max, bool mayBeEmpty, std::string& out, std::string& why) {
    const json& v = j[field];
    if (!v.is_string()) {
        why = std::string("\"") + field + "\" is not a text";
        return false;
    }
    out = v.get<std::string>();
    // Counts bytes, not characters: an "é" in UTF-8 uses two.
    if (out.size() > max) {
        why = std::string("\"") + field + "\" is longer than " + std::to_string(max) + " bytes";
        return false;
    }
    if (out.empty() && !mayBeEmpty) {
        why = std::string("\"") + field + "\" is empty";
        return false;
    }
    // Unsigned, because a UTF-8 byte of 0x80 or more could be negative as a plain char and pass
    // for a control character. Line breaks and tabs are refused here too.
    for (unsigned char c : out)
        if (c < 0x20 || c == 0x7f) {
            why = std::string("\"") + field + "\" holds a control character";
            return false;
        }
    return true;
}

bool OneOf(const json& j, const char* field, std::initializer_list<std::string_view> words, std::string& out,
           std::string& why) {
    // Text checks the type and length first, so 40 must stay at least as long as the longest word
    // offered.
    if (!Text(j, field, 40, false, out, why)) return false;
    for (std::string_view w : words)
        if (out == w) return true;
    std::string list;
    for (std::string_view w : words) list += (list.empty() ? "" : ", ") + std::string(w);
    why = std::string("\"") + field + "\" is not one of " + list;
    return false;
}

std::string Num(double d) { return FormatNumber(d); }

}  // namespace

std::string TouchLine(std::string_view phase, double x, double y, int finger) {
    return "touch " + std::string(phase) + " " + Num(x) + " " + Num(y) + " " + std::to_string(finger);
}

// a"b comes out as "a\"b". The backslash is escaped as well, so that one in the text cannot be
// taken for the start of an escape.
std::string QuoteWord(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

bool ReadPageMessage(std::string_view text, int screenWidth, int screenHeight, PageMessage& out, std::string& why) {
    // Clears what an earlier message left in `out`; kind goes back to Lines, which the device,
    // target, tracking and screen branches rely on.
    out = PageMessage{};
    // The false turns exceptions off: bad JSON gives a discarded value instead of a throw.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        why = "not JSON";
        return false;
    }
    // Must come before OnlyFields, which reads `type` as a string for its reasons.
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        why = "not an object with a type";
        return false;
    }
    const std::string type = j["type"].get<std::string>();
    if (type == "touch") {
        if (!OnlyFields(j, {"phase", "x", "y", "finger"}, why)) return false;
        double finger;
        if (!OneOf(j, "phase", {"began", "moved", "stationary", "ended", "canceled"}, out.phase, why) ||
            !Number(j, "x", 0, screenWidth, out.x, why) || !Number(j, "y", 0, screenHeight, out.y, why) ||
            !Number(j, "finger", 0, kMaxFingers - 1, finger, why))
            return false;
        // 3.0 passes and 2.5 does not, so the cast to int below loses nothing.
        if (finger != std::floor(finger)) {
            why = "\"finger\" is not a whole number";
            return false;
        }
        out.kind = PageMessage::Touch;
        out.finger = static_cast<int>(finger);
        out.lines.push_back(TouchLine(out.phase, out.x, out.y, out.finger));
        return true;
    }
    if (type == "device") {
        if (!OnlyFields(j, {"x", "y", "z", "yaw", "pitch", "roll"}, why)) return false;
        double v[6];
        const char* names[6] = {"x", "y", "z", "yaw", "pitch", "roll"};
        // The first three are positions, within kMaxDistance either way; the last three are angles
        // from -360 to 360.
        for (int i = 0; i < 6; ++i)
            if (!Number(j, names[i], i < 3 ? -kMaxDistance : -360, i < 3 ? kMaxDistance : 360, v[i], why))
                return false;
        std::string line = "device";
        for (double d : v) line += " " + Num(d);
        out.lines.push_back(line);
        return true;
    }
    if (type == "target") {
        if (!OnlyFields(j, {"event", "name"}, why)) return false;
        std::string event, name;
        if (!OneOf(j, "event", {"found", "lost"}, event, why) || !Text(j, "name", kMaxName, false, name, why))
            return false;
        // Quoted because a name may hold spaces or quotes, and it has to stay one word of the
        // line.
        out.lines.push_back("target " + event + " " + QuoteWord(name));
        return true;
    }
    if (type == "tracking") {
        if (!OnlyFields(j, {"status"}, why)) return false;
        std::string status;
        if (!OneOf(j, "status", {"NotTracking", "Limited", "Tracking"}, status, why)) return false;
        out.lines.push_back("ar tracking " + status);
        return true;
    }
    if (type == "screen") {
        if (!OnlyFields(j, {"width", "height"}, why)) return false;
        double w, h;
        if (!Number(j, "width", 1, kMaxScreenSide, w, why) || !Number(j, "height", 1, kMaxScreenSide, h, why))
            return false;
        if (w != std::floor(w) || h != std::floor(h)) {
            why = "a screen size is whole pixels";
            return false;
        }
        out.lines.push_back("screen " + Num(w) + " " + Num(h));
        return true;
    }
    if (type == "text") {
        if (!OnlyFields(j, {"text"}, why) || !Text(j, "text", kMaxText, false, out.text, why)) return false;
        out.kind = PageMessage::Text;
        return true;
    }
    if (type == "key") {
        if (!OnlyFields(j, {"key"}, why) || !OneOf(j, "key", {"Backspace", "Enter"}, out.text, why)) return false;
        out.kind = PageMessage::Key;
        return true;
    }
    if (type == "select" || type == "expect") {
        // An empty path is accepted for select but not for expect.
        if (!OnlyFields(j, {"path"}, why) || !Text(j, "path", kMaxPath, type == "select", out.path, why)) return false;
        out.kind = type == "select" ? PageMessage::Select : PageMessage::Expect;
        return true;
    }
    if (type == "recording") {
        if (!OnlyFields(j, {}, why)) return false;
        out.kind = PageMessage::Record;
        return true;
    }
    // Cut to 40 bytes so that a long type is not echoed whole.
    why = "an unknown message type \"" + type.substr(0, 40) + "\"";
    return false;
}

}  // namespace retablo::live
