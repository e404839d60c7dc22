/*
 * Writes strings and floats as JSON and carries out the reader's out-of-line steps: escapes,
 * literals and the skipping of whole values. The steps of Reader share its position p, which moves
 * past whatever has been accepted, and Syntax turns the place where it stopped into the byte
 * offset of the message. An escape runs from ReadEscape through ReadHex4 to AppendUtf8, so decoded
 * text is UTF-8 like the text around it. SkipValue checks syntax and keeps nothing, which lets
 * WrongType and Validate use it on values of any kind.
 */
#include "platform/storage/Json.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

namespace retablo::json {

bool IsUtf8(std::string_view text) {
    auto s = reinterpret_cast<const unsigned char*>(text.data());
    auto end = s + text.size();
    while (s < end) {
        // Utf8SequenceLength reads its first byte unchecked, so s < end must hold before the call.
        size_t n = Utf8SequenceLength(s, end);
        if (n == 0) return false;
        s += n;
    }
    return true;
}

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

bool AppendFloat(std::string& out, float value) {
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(value)) return false;
    // fmt writes a float in the shortest form that reads back as the same float.
    fmt::format_to(std::back_inserter(out), "{}", value);
    return true;
}

namespace detail {
// The caller must pass a code point up to 0x10FFFF that is not a surrogate; nothing is checked
// here. U+20AC takes the three-byte branch and gives E2 82 AC.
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
}  // namespace detail

bool Reader::ReadHex4(uint32_t& code) {
    // One check covers all four reads in the loop. A bad digit leaves p on itself, so the message
    // points at it.
    if (end - p < 4) return Syntax(detail::kUnexpectedEnd);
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

// Entered with p just past the backslash.
bool Reader::ReadEscape(std::string& out) {
    if (p == end) return Syntax(detail::kUnexpectedEnd);
    const char c = *p++;
    switch (c) {
        case '"': case '\\': case '/': out += c; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        // Steps back so that the reported byte is the unknown letter.
        default: --p; return Syntax("unknown escape");
    }
    uint32_t code = 0;
    if (!ReadHex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return Syntax(detail::kUnpairedSurrogate);
    if (code >= 0xD800 && code <= 0xDBFF) {
        uint32_t low = 0;
        if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return Syntax(detail::kUnpairedSurrogate);
        p += 2;
        if (!ReadHex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return Syntax(detail::kUnpairedSurrogate);
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    detail::AppendUtf8(out, code);
    return true;
}

// Matches a prefix only: of "trueish" it takes "true", and the caller then fails on the "i" where
// it wants a comma, a bracket or the end.
bool Reader::ReadLiteral() {
    for (std::string_view word : {"true", "false", "null"}) {
        if (static_cast<size_t>(end - p) >= word.size() && std::string_view(p, word.size()) == word) {
            p += word.size();
            return true;
        }
    }
    return Syntax("unexpected character");
}

bool Reader::SkipValue() {
    std::string open;  // the containers entered, innermost last
    std::string scratch;
    for (;;) {
        SkipSpace();
        if (p == end) return Syntax(detail::kUnexpectedEnd);
        bool ended = true;  // a whole value was passed
        if (*p == '{' || *p == '[') {
            open += *p++;
            SkipSpace();
            // An empty container must close here, since past this point a value or key is
            // required; that is also why a trailing comma fails.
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
                return Syntax(p == end                ? detail::kUnexpectedEnd
                              : open.back() == '{' ? detail::kExpectedCommaOrBrace
                                                   : detail::kExpectedCommaOrBracket);
            }
        }
        // open is not empty here: ended is false only after a container was entered or a comma was
        // found inside one.
        if (open.back() == '{') {
            SkipSpace();
            if (!At('"')) return Syntax(p == end ? detail::kUnexpectedEnd : detail::kExpectedKey);
            if (!ReadString(scratch) || !Expect(':', "expected ':'")) return false;
        }
    }
}

}  // namespace retablo::json
