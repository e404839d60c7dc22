#include "spatial_map/MapMeta.h"

#include "platform/engine/Log.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

MapMeta::MapMeta(const MapSource& map, std::shared_ptr<PropList> props)
    : Map{map.ID, map.Name}, Props(std::move(props)) {}

namespace {

using retablo::Format;

constexpr std::string_view kUnexpectedEnd = "unexpected end";
constexpr std::string_view kExpectedKey = "expected a key";
constexpr std::string_view kUnpairedSurrogate = "unpaired surrogate";
constexpr std::string_view kExpectedCommaOrBrace = "expected ',' or '}'";
constexpr std::string_view kExpectedCommaOrBracket = "expected ',' or ']'";

// Length of the well-formed UTF-8 sequence at s (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
size_t Utf8SequenceLength(const unsigned char* s, const unsigned char* end) {
    auto continuation = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return s + i < end && s[i] >= lo && s[i] <= hi;
    };
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return continuation(1, lo, hi) && continuation(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, lo, hi) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

bool IsUtf8(std::string_view text) {
    auto s = reinterpret_cast<const unsigned char*>(text.data());
    auto end = s + text.size();
    while (s < end) {
        size_t n = Utf8SequenceLength(s, end);
        if (n == 0) return false;
        s += n;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Characters that stand for themselves inside a JSON string and need no UTF-8 check.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

bool IsPlain(char c) { return kPlain[static_cast<unsigned char>(c)]; }

// --- Writing ---

// False, writing nothing, when s is not UTF-8.
bool AppendString(std::string& out, std::string_view s) {
    if (!IsUtf8(s)) return false;
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<int>(c));
                else
                    out += c;
        }
    }
    out += '"';
    return true;
}

template <size_t N>
bool AppendNumbers(std::string& out, const std::array<float, N>& values, size_t prop,
                   std::string_view key, std::string& why) {
    out += '[';
    for (size_t i = 0; i < N; ++i) {
        if (!std::isfinite(values[i])) {
            why = Format("Props[{0}].{1}[{2}] is not a finite number", prop, key, i);
            return false;
        }
        if (i) out += ',';
        // fmt writes a float in the shortest form that reads back as the same float.
        fmt::format_to(std::back_inserter(out), "{}", values[i]);
    }
    out += ']';
    return true;
}

// --- Reading ---

// A reader for exactly this record. LoadAll reads every description each time the map
// list is shown, and building a general JSON document first costs several times the file
// read itself. It accepts exactly RFC 8259 JSON.
class Reader {
public:
    explicit Reader(std::string_view text) : begin(text.data()), p(begin), end(begin + text.size()) {}

    bool Read(MapSource& map, MapMeta::PropList& props) {
        // Text editors on some systems put a byte order mark first; it is not part of the value.
        if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") p += 3;
        SkipSpace();
        if (!At('{')) return WrongType("", "a JSON object");
        bool haveMap = false;
        if (!ReadObject([&](std::string_view key) {
                if (key == "Map") {
                    haveMap = true;
                    return ReadMap(map);
                }
                if (key == "Props") return ReadProps(props);
                return SkipValue();
            }))
            return false;
        SkipSpace();
        if (p != end) return Syntax("text after the end of the object");
        if (!haveMap) return Fail("missing key \"Map\"");
        return true;
    }

    // Checks that the whole text is one JSON value and nothing more.
    bool Validate() {
        if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") p += 3;
        if (!SkipValue()) return false;
        SkipSpace();
        return p == end || Syntax("text after the end of the value");
    }

    std::string why;
    bool syntax = false;  // why says the text is not valid JSON

private:
    const char* const begin;
    const char* p;
    const char* const end;

    bool At(char c) const { return p < end && *p == c; }
    bool AtNumber() const { return p < end && (*p == '-' || (*p >= '0' && *p <= '9')); }

    [[gnu::always_inline]] void SkipSpace() {
        // All that JSON counts as space lies at or below ' ', and the app's own files have none.
        while (p < end && static_cast<unsigned char>(*p) <= ' ' &&
               (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool Fail(std::string text) {
        why = std::move(text);
        return false;
    }

    bool Syntax(std::string_view what) {
        syntax = true;
        return Fail(Format("not valid JSON: {0} at byte {1}", what, p - begin));
    }

    [[gnu::always_inline]] bool Expect(char c, std::string_view what) {
        SkipSpace();
        if (!At(c)) return Syntax(p == end ? kUnexpectedEnd : what);
        ++p;
        return true;
    }

    // What kind of value starts at c, or null when no value can start there.
    static const char* KindOf(char c) {
        switch (c) {
            case '{': return "an object";
            case '[': return "an array";
            case '"': return "a string";
            case 't': case 'f': return "a boolean";
            case 'n': return "null";
            default: return (c == '-' || (c >= '0' && c <= '9')) ? "a number" : nullptr;
        }
    }

    // A value of the wrong kind is reported only once it is known to be valid JSON (and the
    // whole text is checked before such a report stands), so a damaged file is reported as such.
    bool WrongType(std::string_view field, std::string_view expected) {
        SkipSpace();
        const char* start = p;
        if (!SkipValue()) return false;
        const std::string got = Format("expected {0}, got {1}", expected, KindOf(*start));
        return Fail(field.empty() ? got : Format("{0}: {1}", field, got));
    }

    // Calls onKey(key) for each member; onKey reads or skips the member's value.
    template <class OnKey>
    bool ReadObject(OnKey onKey) {
        ++p;  // '{'
        SkipSpace();
        if (At('}')) {
            ++p;
            return true;
        }
        std::string decoded;
        for (;;) {
            SkipSpace();
            if (!At('"')) return Syntax(p == end ? kUnexpectedEnd : kExpectedKey);
            std::string_view key;
            if (!ReadKey(key, decoded) || !Expect(':', "expected ':'")) return false;
            SkipSpace();
            if (!onKey(key)) return false;
            SkipSpace();
            if (At(',')) { ++p; continue; }
            return Expect('}', kExpectedCommaOrBrace);
        }
    }

    // Calls onElement(index) for each element; onElement reads or skips it.
    template <class OnElement>
    bool ReadArray(OnElement onElement) {
        ++p;  // '['
        SkipSpace();
        if (At(']')) {
            ++p;
            return true;
        }
        for (size_t i = 0;; ++i) {
            SkipSpace();
            if (!onElement(i)) return false;
            SkipSpace();
            if (At(',')) { ++p; continue; }
            return Expect(']', kExpectedCommaOrBracket);
        }
    }

    bool ReadMap(MapSource& map) {
        if (!At('{')) return WrongType("Map", "an object");
        MapSource read;
        bool haveId = false;
        if (!ReadObject([&](std::string_view key) {
                if (key == "ID") {
                    haveId = true;
                    return ReadText(read.ID, [] { return std::string("Map.ID"); });
                }
                if (key == "Name") return ReadText(read.Name, [] { return std::string("Map.Name"); });
                return SkipValue();
            }))
            return false;
        if (!haveId) return Fail("Map: missing key \"ID\"");
        map = std::move(read);
        return true;
    }

    bool ReadProps(MapMeta::PropList& props) {
        if (!At('[')) return WrongType("Props", "an array");
        props.clear();
        return ReadArray([&](size_t i) {
            if (!At('{')) return WrongType(Format("Props[{0}]", i), "an object");
            MapMeta::PropInfo& prop = props.emplace_back();
            return ReadObject([&](std::string_view key) {
                if (key == "Name") return ReadText(prop.Name, [&] { return Format("Props[{0}].Name", i); });
                if (key == "Position") return ReadNumbers(prop.Position, i, "Position");
                if (key == "Rotation") return ReadNumbers(prop.Rotation, i, "Rotation");
                if (key == "Scale") return ReadNumbers(prop.Scale, i, "Scale");
                return SkipValue();
            });
        });
    }

    template <class Field>
    bool ReadText(std::string& out, Field field) {
        if (!At('"')) return WrongType(field(), "a string");
        return ReadString(out);
    }

    template <size_t N>
    bool ReadNumbers(std::array<float, N>& out, size_t prop, std::string_view key) {
        if (!At('[')) return WrongType(Format("Props[{0}].{1}", prop, key), Format("an array of {0} numbers", N));
        std::array<float, N> read{};
        size_t count = 0;
        if (!ReadArray([&](size_t i) {
                count = i + 1;
                float extra;
                return ReadNumber(i < N ? read[i] : extra, [&] { return Format("Props[{0}].{1}[{2}]", prop, key, i); });
            }))
            return false;
        if (count != N)
            return Fail(Format("Props[{0}].{1}: expected an array of {2} numbers, got {3}", prop, key, N, count));
        out = read;
        return true;
    }

    // Moves past a number as JSON spells it; false when there is none. Its decimal digits
    // are gathered in digits, scaled by 10^exponent; exact is false when they did not fit.
    [[gnu::always_inline]] bool ScanNumber(uint64_t& digits, int& exponent, bool& exact) {
        // Locals, not members, so the digit loops stay in registers.
        const char* q = p;
        auto isDigit = [this](const char* at) { return at < end && static_cast<unsigned char>(*at - '0') < 10; };
        auto noDigit = [&] {
            p = q;
            return Syntax("expected a digit");
        };
        uint64_t value = 0;
        ptrdiff_t count = 0;
        if (q < end && *q == '-') ++q;
        if (q < end && *q == '0') {
            ++q;
        } else {
            const char* first = q;
            for (; isDigit(q); ++q) value = value * 10 + static_cast<unsigned>(*q - '0');
            if (q == first) return noDigit();
            count = q - first;
        }
        ptrdiff_t scale = 0;
        if (q < end && *q == '.') {
            const char* first = ++q;
            for (; isDigit(q); ++q) value = value * 10 + static_cast<unsigned>(*q - '0');
            if (q == first) return noDigit();
            scale = first - q;
            count += q - first;
        }
        if (q < end && (*q == 'e' || *q == 'E')) {
            ++q;
            const bool negative = q < end && *q == '-';
            if (q < end && (*q == '+' || *q == '-')) ++q;
            if (!isDigit(q)) return noDigit();
            ptrdiff_t power = 0;
            for (; isDigit(q); ++q)
                if (power < 100000) power = power * 10 + (*q - '0');
            scale += negative ? -power : power;
        }
        p = q;
        // 19 decimal digits always fit in 64 bits.
        exact = count <= 19 && scale >= -100000 && scale <= 100000;
        digits = value;
        exponent = exact ? static_cast<int>(scale) : 0;
        return true;
    }

    bool ScanNumber() {
        uint64_t digits = 0;
        int exponent = 0;
        bool exact = false;
        return ScanNumber(digits, exponent, exact);
    }

    // The float nearest to digits * 10^exponent, when one double operation finds it: the
    // operands are exact doubles, so the double result is correctly rounded, and rounding
    // it to float is then correct too unless it fell exactly halfway between two floats.
    static bool QuickFloat(uint64_t digits, int exponent, float& out) {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
        const double value = exponent < 0 ? static_cast<double>(digits) / kPowers[-exponent]
                                          : static_cast<double>(digits) * kPowers[exponent];
        // Halfway between floats: the 29 bits below single precision are 1 then all zeros.
        if ((std::bit_cast<uint64_t>(value) & 0x1FFFFFFF) == 0x10000000) return false;
        out = static_cast<float>(value);
        return true;
    }

    template <class Field>
    bool ReadNumber(float& out, Field field) {
        if (!AtNumber()) return WrongType(field(), "a number");
        const char* start = p;
        uint64_t digits = 0;
        int exponent = 0;
        bool exact = false;
        if (!ScanNumber(digits, exponent, exact)) return false;
        if (exact && QuickFloat(digits, exponent, out)) {
            if (*start == '-') out = -out;
            return true;
        }
        // Parsed straight to single precision: going through double could round twice.
        auto [last, ec] = std::from_chars(start, p, out);
        if (ec == std::errc::result_out_of_range)
            return Fail(Format("{0}: {1} is out of single-precision range", field(), std::string_view(start, p - start)));
        return last == p || Syntax("expected a number");
    }

    bool ReadHex4(uint32_t& code) {
        if (end - p < 4) return Syntax(kUnexpectedEnd);
        code = 0;
        for (int i = 0; i < 4; ++i, ++p) {
            const char c = *p;
            code <<= 4;
            if (c >= '0' && c <= '9') code |= c - '0';
            else if (c >= 'a' && c <= 'f') code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') code |= c - 'A' + 10;
            else return Syntax("expected four hex digits");
        }
        return true;
    }

    bool ReadEscape(std::string& out) {
        if (p == end) return Syntax(kUnexpectedEnd);
        const char c = *p++;
        switch (c) {
            case '"': case '\\': case '/': out += c; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: --p; return Syntax("unknown escape");
        }
        uint32_t code = 0;
        if (!ReadHex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return Syntax(kUnpairedSurrogate);
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return Syntax(kUnpairedSurrogate);
            p += 2;
            if (!ReadHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Syntax(kUnpairedSurrogate);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    bool ReadString(std::string& out) {
        ++p;  // '"'
        out.clear();
        for (;;) {
            const char* run = p;
            for (;;) {
                while (p < end && IsPlain(*p)) ++p;
                if (p == end || static_cast<unsigned char>(*p) < 0x80) break;
                const size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p),
                                                    reinterpret_cast<const unsigned char*>(end));
                if (n == 0) return Syntax("text that is not UTF-8");
                p += n;
            }
            out.append(run, p);
            if (p == end) return Syntax("unterminated string");
            if (*p == '"') {
                ++p;
                return true;
            }
            if (*p != '\\') return Syntax("control character in a string");
            ++p;
            if (!ReadEscape(out)) return false;
        }
    }

    // Keys are short and plain: read in place, decoded only when they hold escapes.
    bool ReadKey(std::string_view& key, std::string& decoded) {
        const char* q = p + 1;
        while (q < end && IsPlain(*q)) ++q;
        if (q < end && *q == '"') {
            key = std::string_view(p + 1, q - p - 1);
            p = q + 1;
            return true;
        }
        if (!ReadString(decoded)) return false;
        key = decoded;
        return true;
    }

    bool ReadLiteral() {
        for (std::string_view word : {"true", "false", "null"}) {
            if (static_cast<size_t>(end - p) >= word.size() && std::string_view(p, word.size()) == word) {
                p += word.size();
                return true;
            }
        }
        return Syntax("unexpected character");
    }

    // Checks and moves past one value of any kind. Iterative, so deep nesting in a foreign
    // file cannot exhaust the stack.
    bool SkipValue() {
        std::string open;  // the containers entered, innermost last
        std::string scratch;
        for (;;) {
            SkipSpace();
            if (p == end) return Syntax(kUnexpectedEnd);
            bool ended = true;  // a whole value was passed
            if (*p == '{' || *p == '[') {
                open += *p++;
                SkipSpace();
                if (At(open.back() == '{' ? '}' : ']')) {
                    ++p;
                    open.pop_back();
                } else {
                    ended = false;
                }
            } else if (*p == '"') {
                if (!ReadString(scratch)) return false;
            } else if (AtNumber()) {
                if (!ScanNumber()) return false;
            } else if (!ReadLiteral()) {
                return false;
            }
            // After a value: close what it ends, then step to the next member or element.
            while (ended) {
                if (open.empty()) return true;
                SkipSpace();
                const char close = open.back() == '{' ? '}' : ']';
                if (At(close)) {
                    ++p;
                    open.pop_back();
                } else if (At(',')) {
                    ++p;
                    ended = false;
                } else {
                    return Syntax(p == end ? kUnexpectedEnd : open.back() == '{' ? kExpectedCommaOrBrace : kExpectedCommaOrBracket);
                }
            }
            if (open.back() == '{') {
                SkipSpace();
                if (!At('"')) return Syntax(p == end ? kUnexpectedEnd : kExpectedKey);
                if (!ReadString(scratch) || !Expect(':', "expected ':'")) return false;
            }
        }
    }
};

}  // namespace

bool ToJson(const MapMeta& meta, std::string& text, std::string& why) {
    auto notUtf8 = [&](std::string_view field) {
        why = Format("{0} is not valid UTF-8 text", field);
        return false;
    };
    std::string out = "{\"Map\":{\"ID\":";
    if (!AppendString(out, meta.Map.ID)) return notUtf8("Map.ID");
    out += ",\"Name\":";
    if (!AppendString(out, meta.Map.Name)) return notUtf8("Map.Name");
    out += "},\"Props\":[";
    if (meta.Props) {
        for (size_t i = 0; i < meta.Props->size(); ++i) {
            const MapMeta::PropInfo& prop = (*meta.Props)[i];
            if (i) out += ',';
            out += "{\"Name\":";
            if (!AppendString(out, prop.Name)) return notUtf8(Format("Props[{0}].Name", i));
            out += ",\"Position\":";
            if (!AppendNumbers(out, prop.Position, i, "Position", why)) return false;
            out += ",\"Rotation\":";
            if (!AppendNumbers(out, prop.Rotation, i, "Rotation", why)) return false;
            out += ",\"Scale\":";
            if (!AppendNumbers(out, prop.Scale, i, "Scale", why)) return false;
            out += '}';
        }
    }
    out += "]}";
    text = std::move(out);
    return true;
}

bool FromJson(std::string_view text, MapMeta& meta, std::string& why) {
    // Props are gathered in a list kept from call to call, so that reading many descriptions
    // in a row does not grow a new list for each; the record gets a list of the exact size.
    thread_local MapMeta::PropList gathered;
    gathered.clear();
    Reader reader(text);
    MapSource map;
    if (!reader.Read(map, gathered)) {
        // A text that is not JSON is reported as such, whatever was found wrong first.
        Reader whole(text);
        why = std::move(reader.syntax || whole.Validate() ? reader.why : whole.why);
        return false;
    }
    meta.Map = std::move(map);
    meta.Props = std::make_shared<MapMeta::PropList>(std::make_move_iterator(gathered.begin()),
                                                     std::make_move_iterator(gathered.end()));
    return true;
}

}  // namespace SpatialMap_SparseSpatialMap
