#pragma once
// Strict JSON (RFC 8259): a reader that walks a text in place, calling back for each member
// and element so that a record is read straight into its fields, and the pieces a writer
// needs. No document is built: the map store reads every description each time the map list
// is shown, and a general document first costs several times the file read itself.
//
// Every failure says what is wrong and where. A value of the wrong kind is reported only once
// the whole text is known to be JSON (ReadJson checks), so a damaged file is reported as such.
#include "platform/engine/Log.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace retablo::json {

// Length of the well-formed UTF-8 sequence at s (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
inline size_t Utf8SequenceLength(const unsigned char* s, const unsigned char* end) {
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

bool IsUtf8(std::string_view text);

// --- Writing ---

// Appends s as a JSON string; false, appending nothing, when s is not UTF-8.
bool AppendString(std::string& out, std::string_view s);
// Appends a finite float in the shortest form that reads back as the same float; false,
// appending nothing, for one that is not finite.
bool AppendFloat(std::string& out, float value);

// --- Reading ---

namespace detail {
void AppendUtf8(std::string& out, uint32_t code);
// Characters that stand for themselves inside a JSON string and need no UTF-8 check.
inline constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();
inline bool IsPlain(char c) { return kPlain[static_cast<unsigned char>(c)]; }
inline constexpr std::string_view kUnexpectedEnd = "unexpected end";
inline constexpr std::string_view kExpectedKey = "expected a key";
inline constexpr std::string_view kUnpairedSurrogate = "unpaired surrogate";
inline constexpr std::string_view kExpectedCommaOrBrace = "expected ',' or '}'";
inline constexpr std::string_view kExpectedCommaOrBracket = "expected ',' or ']'";
}  // namespace detail

class Reader {
public:
    explicit Reader(std::string_view text) : begin(text.data()), p(begin), end(begin + text.size()) {}

    // Text editors on some systems put a byte order mark first; it is not part of the value.
    void SkipByteOrderMark() {
        if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") p += 3;
    }

    [[gnu::always_inline]] void SkipSpace() {
        // All that JSON counts as space lies at or below ' ', and the app's own files have none.
        while (p < end && static_cast<unsigned char>(*p) <= ' ' &&
               (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    bool At(char c) const { return p < end && *p == c; }
    // Moves past exactly these bytes when they come next, else stays: for reading a text in
    // the one form its writer gives it, before reading it as JSON in general.
    // Inlined, so that the comparison of a fixed piece is a few loads, not a call.
    [[gnu::always_inline]] bool Skip(std::string_view bytes) {
        if (static_cast<size_t>(end - p) < bytes.size() || std::memcmp(p, bytes.data(), bytes.size()) != 0) return false;
        p += bytes.size();
        return true;
    }
    bool AtEnd() const { return p == end; }
    bool AtNumber() const { return p < end && (*p == '-' || (*p >= '0' && *p <= '9')); }

    // After the top-level value: nothing but space may follow.
    bool End(std::string_view what = "text after the end of the value") {
        SkipSpace();
        return p == end || Syntax(what);
    }

    bool Fail(std::string text) {
        why = std::move(text);
        return false;
    }
    bool Syntax(std::string_view what) {
        syntax = true;
        return Fail(Format("not valid JSON: {0} at byte {1}", what, p - begin));
    }

    // Reports that the value here is not the expected kind, once it is known to be a valid
    // value: "field: expected EXPECTED, got KIND" (no "field: " when field is empty).
    bool WrongType(std::string_view field, std::string_view expected) {
        SkipSpace();
        const char* start = p;
        if (!SkipValue()) return false;
        const std::string got = Format("expected {0}, got {1}", expected, KindOf(*start));
        return Fail(field.empty() ? got : Format("{0}: {1}", field, got));
    }

    // At '{': calls onKey(key) for each member; onKey reads or skips the member's value.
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
            if (!At('"')) return Syntax(p == end ? detail::kUnexpectedEnd : detail::kExpectedKey);
            std::string_view key;
            if (!ReadKey(key, decoded) || !Expect(':', "expected ':'")) return false;
            SkipSpace();
            if (!onKey(key)) return false;
            SkipSpace();
            if (At(',')) {
                ++p;
                continue;
            }
            return Expect('}', detail::kExpectedCommaOrBrace);
        }
    }

    // At '[': calls onElement(index) for each element; onElement reads or skips it.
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
            if (At(',')) {
                ++p;
                continue;
            }
            return Expect(']', detail::kExpectedCommaOrBracket);
        }
    }

    // field() names the value in messages; it is called only on failure.
    template <class Field>
    bool ReadText(std::string& out, Field field) {
        if (!At('"')) return WrongType(field(), "a string");
        return ReadString(out);
    }

    // Reads exactly N numbers, each as the nearest float; out keeps its value on failure.
    template <size_t N, class Field>
    bool ReadFloats(std::array<float, N>& out, Field field) {
        if (!At('[')) return WrongType(field(), Format("an array of {0} numbers", N));
        std::array<float, N> read{};
        size_t count = 0;
        if (!ReadArray([&](size_t i) {
                count = i + 1;
                float extra;
                return ReadFloat(i < N ? read[i] : extra, [&] { return Format("{0}[{1}]", field(), i); });
            }))
            return false;
        if (count != N) return Fail(Format("{0}: expected an array of {1} numbers, got {2}", field(), N, count));
        out = read;
        return true;
    }

    // The float nearest to the number here; a number beyond single precision fails.
    template <class Field>
    [[gnu::always_inline]] bool ReadFloat(float& out, Field field) {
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

    // Reads exactly N numbers separated by commas and nothing else, each as ReadFloat reads
    // it: for reading a text in its writer's form. A list whose numbers are all spelled as
    // floats are written is read by ReadShortFloats; any other by ReadFloatsApart.
    template <size_t N>
    [[gnu::always_inline]] bool ReadFloatList(std::array<float, N>& out) {
        return ReadShortFloats(out) || ReadFloatsApart(out);
    }

    // A whole number from 0 to 2^64 - 1, written without fraction or exponent.
    template <class Field>
    bool ReadUnsigned(uint64_t& out, Field field) {
        if (!AtNumber()) return WrongType(field(), "a number");
        const char* start = p;
        if (!ScanNumber()) return false;
        auto [last, ec] = std::from_chars(start, p, out);
        if (ec != std::errc() || last != p) return Fail(Format("{0}: expected a whole number, got {1}", field(), std::string_view(start, p - start)));
        return true;
    }

    // As ReadUnsigned, but a value of another kind (a text, a negative number, one with a
    // fraction or an exponent, one past 2^64 - 1) is checked and passed over with whole false
    // rather than failing: for records whose checks come after the whole text is read.
    bool ReadUnsignedOrPass(uint64_t& out, bool& whole) {
        whole = false;
        if (!AtNumber()) return SkipValue();
        const char* start = p;
        if (!ScanNumber()) return false;
        uint64_t value = 0;
        auto [last, ec] = std::from_chars(start, p, value);
        if (ec == std::errc() && last == p) {
            out = value;
            whole = true;
        }
        return true;
    }

    // Checks and moves past one value of any kind. Iterative, so deep nesting in a foreign
    // file cannot exhaust the stack.
    bool SkipValue();
    // Checks that the whole text is one JSON value and nothing more.
    bool Validate() {
        SkipByteOrderMark();
        if (!SkipValue()) return false;
        return End();
    }

    std::string why;
    bool syntax = false;  // why says the text is not valid JSON

private:
    const char* const begin;
    const char* p;
    const char* const end;

    [[gnu::always_inline]] bool Expect(char c, std::string_view what) {
        SkipSpace();
        if (!At(c)) return Syntax(p == end ? detail::kUnexpectedEnd : what);
        ++p;
        return true;
    }

    // What kind of value starts at c.
    static const char* KindOf(char c) {
        switch (c) {
            case '{': return "an object";
            case '[': return "an array";
            case '"': return "a string";
            case 't': case 'f': return "a boolean";
            case 'n': return "null";
            default: return "a number";
        }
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
        if (const char* last = QuickNumber(q, digits, exponent)) {
            p = last;
            exact = true;
            return true;
        }
        if (q < end && *q == '0') {
            ++q;
        } else {
            const char* first = q;
            q = Digits(q, value);
            if (q == first) return noDigit();
            count = q - first;
        }
        ptrdiff_t scale = 0;
        if (q < end && *q == '.') {
            const char* first = ++q;
            q = Digits(q, value);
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

    // A number of at most eight whole and eight decimal digits and no exponent, as floats
    // are written, found in sixteen bytes at once: where it ends is known before its digits
    // are added up, so the next value is read while they are. Returns where it ends; null
    // for any other spelling, and where sixteen bytes do not remain.
    [[gnu::always_inline]] const char* QuickNumber(const char* q, uint64_t& digits, int& exponent) const {
#if defined(__SSE2__)
        if constexpr (std::endian::native == std::endian::little) {
            if (end - q < 16) return nullptr;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i offsets = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
            const unsigned others =
                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets))) |
                0x10000;
            const int whole = std::countr_zero(others);
            // "0" stands alone before the point; "01" is not JSON, and says so below.
            if (whole == 0 || whole > 8 || (whole > 1 && *q == '0')) return nullptr;
            int fraction = 0;
            if (q[whole] == '.') {
                fraction = std::countr_zero(others >> (whole + 1));
                // The decimal digits are taken as the eight bytes after the point, which lie
                // inside the sixteen when there are at most seven whole digits.
                if (fraction == 0 || fraction > 8 || whole > 7 || whole + 1 + fraction >= 16) return nullptr;
            }
            const char* last = q + whole + (fraction ? 1 + fraction : 0);
            if (*last == 'e' || *last == 'E') return nullptr;
            uint64_t high, low = 0;
            if (whole == 1) {
                // As most of a room's coordinates are: one digit needs no adding up.
                high = static_cast<unsigned char>(*q - '0');
            } else {
                std::memcpy(&high, q, 8);
                high = EightDigits((high ^ 0x3030303030303030) << (8 * (8 - whole)));
            }
            if (fraction) {
                std::memcpy(&low, q + whole + 1, 8);
                low = EightDigits((low ^ 0x3030303030303030) << (8 * (8 - fraction)));
            }
            digits = high * kTens[fraction] + low;
            exponent = -fraction;
            return last;
        }
#endif
        (void)q, (void)digits, (void)exponent;
        return nullptr;
    }

    // Moves past the decimal digits at q, gathering them into value (modulo 2^64: the caller
    // counts them), eight at a time where eight bytes remain to be looked at. A description's
    // numbers are floats written in full, seven to nine digits each.
    [[gnu::always_inline]] const char* Digits(const char* q, uint64_t& value) const {
        if constexpr (std::endian::native == std::endian::little) {
            while (end - q >= 8) {
                uint64_t chunk;
                std::memcpy(&chunk, q, 8);
                // Each byte's distance from '0'; a digit's is below 10. A byte of 0x8A or more
                // carries into the next, which only ever follows the first one that is no digit.
                const uint64_t offsets = chunk ^ 0x3030303030303030;
                const uint64_t others = ((offsets + 0x7676767676767676) | offsets) & 0x8080808080808080;
                const int n = others ? std::countr_zero(others) / 8 : 8;
                if (n == 0) return q;
                value = value * kTens[n] + EightDigits(offsets << (8 * (8 - n)));
                q += n;
                if (n < 8) return q;
            }
        }
        for (; q < end && static_cast<unsigned char>(*q - '0') < 10; ++q) value = value * 10 + static_cast<unsigned>(*q - '0');
        return q;
    }

    static constexpr uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

    // The number that eight digit values make, the first in the lowest byte (leading zeros
    // stand for digits shifted out), by multiplying pairs, then fours, in place.
    static uint64_t EightDigits(uint64_t v) {
        v = v * 10 + (v >> 8);  // each even byte: two digits
        return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
                (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
               32;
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
        static constexpr double kInverses[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                               1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                               1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
        if (digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
        if (exponent < 0) {
            // A product with the double nearest 10^exponent, a quarter of a division's time, is
            // within three units of the double's last place of the number; rounded to a float
            // it gives the nearest float unless it lies that close to halfway between two.
            // Below 2^53, digits converts as a signed number, in one instruction.
            const double near = static_cast<double>(static_cast<int64_t>(digits)) * kInverses[-exponent];
            if ((std::bit_cast<uint64_t>(near) & 0x1FFFFFFF) - (0x10000000 - 8) > 16) {
                out = static_cast<float>(near);
                return true;
            }
        }
        const double value = exponent < 0 ? static_cast<double>(digits) / kPowers[-exponent]
                                          : static_cast<double>(digits) * kPowers[exponent];
        // Halfway between floats: the 29 bits below single precision are 1 then all zeros.
        if ((std::bit_cast<uint64_t>(value) & 0x1FFFFFFF) == 0x10000000) return false;
        out = static_cast<float>(value);
        return true;
    }

    // Reads the list ReadFloatList reads when each of its numbers is spelled as floats are
    // written, in at most 15 bytes: an optional '-', one to eight whole digits, and a point
    // and decimal digits or none. False, having changed nothing, for any other text.
    //
    // Each number is looked at in the 16 bytes from its start, with one test of each thing
    // its spelling needs, and its digits are added up in at most three steps of eight: the
    // numbers are most of a description's bytes, and the reader's time.
    template <size_t N>
    [[gnu::always_inline]] bool ReadShortFloats(std::array<float, N>& out) {
#if defined(__SSE2__)
        if constexpr (std::endian::native == std::endian::little) {
            // What the loads below reach past a list's start: each number starts at most 16
            // bytes after the one before, and reading it looks at most 23 bytes from its start.
            constexpr ptrdiff_t kReach = 16 * static_cast<ptrdiff_t>(N) + 8;
            const char* base = p;
            char copy[kReach];
            if (end - p < kReach) [[unlikely]] {
                // Near the end of the text: its rest, followed by spaces, which end a number.
                std::memset(copy, ' ', sizeof copy);
                std::memcpy(copy, p, static_cast<size_t>(end - p));
                base = copy;
            }
            const char* q = base;
            std::array<float, N> read;
#pragma GCC unroll 8
            for (size_t i = 0; i < N; ++i) {
                const __m128i offsets =
                    _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), _mm_set1_epi8('0'));
                // Bits 16 and up are set: every run of digits ends inside 32 bits.
                const unsigned others =
                    ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets)));
                const unsigned negative = *q == '-';
                const char* digits = q + negative;
                // Never zero, so counting needs no test for it.
                const unsigned whole = static_cast<unsigned>(__builtin_ctz(others >> negative));
                // One to eight whole digits, and no "01".
                if (whole - 1 >= 8 || (whole > 1 && *digits == '0')) return false;
                const unsigned at = negative + whole;  // the point, or the end of the number
                uint64_t number = whole == 1 ? static_cast<unsigned>(*digits - '0') : Eight(digits, whole);
                unsigned stop = at;
                float value;
                if (q[at] == '.') {
                    const unsigned fraction = static_cast<unsigned>(__builtin_ctz(others >> (at + 1)));
                    stop = at + 1 + fraction;
                    // Digits after the point, and the end inside the 16 bytes (at is at most
                    // 9): at most 14 digits, whose sum is exact and below 2^53.
                    if (fraction - 1 >= 14 - at) return false;
                    if (fraction <= 8) [[likely]]
                        number = number * kTens[fraction] + Eight(q + at + 1, fraction);
                    else
                        number = (number * kTens[8] + Eight(q + at + 1, 8)) * kTens[fraction - 8] +
                                 Eight(q + at + 9, fraction - 8);
                    if (!QuickFraction(number, fraction, value)) return false;
                } else {
                    // A whole number below 10^8 is an exact double, so one rounding makes
                    // the nearest float.
                    value = static_cast<float>(static_cast<double>(static_cast<int64_t>(number)));
                }
                if (i + 1 < N) {
                    if (q[stop] != ',') return false;
                } else {
                    // An exponent makes it a number of another spelling.
                    if ((q[stop] | 0x20) == 'e') return false;
                }
                read[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(value) | (negative << 31));
                q += stop + (i + 1 < N);
            }
            out = read;
            p += q - base;
            return true;
        }
#endif
        (void)out;
        return false;
    }

    // The number that the count digits at from make.
    static uint64_t Eight(const char* from, unsigned count) {
        uint64_t chunk;
        std::memcpy(&chunk, from, 8);
        return EightDigits((chunk ^ 0x3030303030303030) << (8 * (8 - count)));
    }

    // QuickFloat for digits * 10^-fraction, with digits below 2^53 and fraction at most 15.
    [[gnu::always_inline]] static bool QuickFraction(uint64_t digits, unsigned fraction, float& out) {
        static constexpr double kInverses[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4,  1e-5,  1e-6,  1e-7,
                                               1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
        const double near = static_cast<double>(static_cast<int64_t>(digits)) * kInverses[fraction];
        if ((std::bit_cast<uint64_t>(near) & 0x1FFFFFFF) - (0x10000000 - 8) > 16) [[likely]] {
            out = static_cast<float>(near);
            return true;
        }
        return QuickFloat(digits, -static_cast<int>(fraction), out);
    }

    // ReadFloatList number by number, out of line: for a list of other spellings. The place
    // read is kept in a register for the whole list, and only a number that the quick path
    // does not take goes through ReadFloat.
    template <size_t N>
    [[gnu::noinline]] bool ReadFloatsApart(std::array<float, N>& out) {
        const char* q = p;
        for (size_t i = 0; i < N; ++i) {
            if (i) {
                if (q == end || *q != ',') {
                    p = q;
                    return false;
                }
                ++q;
            }
            const unsigned negative = q < end && *q == '-';
            uint64_t digits = 0;
            int exponent = 0;
            float value;
            if (const char* last = QuickNumber(q + negative, digits, exponent);
                last && QuickFloat(digits, exponent, value)) {
                out[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(value) | (negative << 31));
                q = last;
                continue;
            }
            p = q;
            if (!ReadFloatApart(out[i])) return false;
            q = p;
        }
        p = q;
        return true;
    }

    // The end of the run at q of characters that stand for themselves in a string, looked at
    // sixteen at a time where sixteen remain: a map's ID alone is 36 of them.
    [[gnu::always_inline]] const char* PlainEnd(const char* q) const {
#if defined(__SSE2__)
        while (end - q >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            // As signed bytes, those from 0x80 up are below ' ' too.
            const __m128i others = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(' ')),
                                                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
            if (const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(others))) return q + std::countr_zero(found);
            q += 16;
        }
#endif
        while (q < end && detail::IsPlain(*q)) ++q;
        return q;
    }

    // ReadFloat out of line, for numbers a list reads apart from its quick path.
    [[gnu::noinline]] bool ReadFloatApart(float& out) {
        return ReadFloat(out, [] { return std::string(); });
    }

    bool ReadHex4(uint32_t& code);
    bool ReadEscape(std::string& out);

    bool ReadString(std::string& out) {
        ++p;  // '"'
        out.clear();
        for (;;) {
            const char* run = p;
            for (;;) {
                p = PlainEnd(p);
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
        q = PlainEnd(q);
        if (q < end && *q == '"') {
            key = std::string_view(p + 1, q - p - 1);
            p = q + 1;
            return true;
        }
        if (!ReadString(decoded)) return false;
        key = decoded;
        return true;
    }

    bool ReadLiteral();
};

// Reads text as one JSON value with read(reader), which reads the top-level value (the
// reader stands on it, past a byte order mark and space); then only space may follow. On
// failure why says what is wrong; a text that is not JSON is reported as such, whatever
// read found wrong first.
template <class Read>
bool ReadJson(std::string_view text, Read read, std::string& why,
              std::string_view trailing = "text after the end of the value") {
    Reader reader(text);
    reader.SkipByteOrderMark();
    reader.SkipSpace();
    if (read(reader) && reader.End(trailing)) return true;
    Reader whole(text);
    why = std::move(reader.syntax || whole.Validate() ? reader.why : whole.why);
    return false;
}

}  // namespace retablo::json
