/*
 * Writes values as the text scenario files use, and tests such text against values. FormatNumber
 * prints one number, and Value::ToString builds on it, calling itself for nested items. Matches
 * parses the expected text for numbers and compares within a tolerance, but compares objects,
 * lists and records by their ToString text. A change to the printed form therefore also changes
 * what those three kinds match.
 */
#include "platform/engine/Value.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

namespace retablo {

namespace {
constexpr double kTolerance = 0.001;
}

std::string FormatNumber(double d) {
    // Enough digits that a value read back (pasted into `expect`) holds: most values are
    // floats (positions, angles, colours), printed as the shortest text that reads back as
    // the same float where that text lies well inside the tolerance of comparisons; the
    // others (large floats, doubles) as the shortest text that reads back as the same
    // double. Values within 5e-7 of 0 print as 0.
    if (std::fabs(d) < 5e-7) return "0";
    // Whole numbers print without a point or exponent, 5.0 as "5"; below 1e15 the cast to long
    // long cannot overflow.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return fmt::format("{}", static_cast<long long>(d));
    // The range test comes first because converting a double beyond float's range is undefined.
    if (std::fabs(d) <= std::numeric_limits<float>::max() && static_cast<double>(static_cast<float>(d)) == d) {
        std::string shorter = fmt::format("{}", static_cast<float>(d));
        double back = 0;
        std::from_chars(shorter.data(), shorter.data() + shorter.size(), back);
        // The float 0.1 prints as "0.1", about 1.5e-9 off. The float 123456.7890625 shortens to
        // "123456.79", which is 0.0009 off and over the 0.0001 allowed, so all its digits are
        // printed below.
        if (std::fabs(back - d) <= kTolerance / 10) return shorter;
    }
    return fmt::format("{}", d);
}

std::string Value::ToString() const {
    switch (kind) {
        case Kind::None: return "none";
        case Kind::Bool: return flag ? "true" : "false";
        case Kind::Number: return FormatNumber(number);
        case Kind::Text: return text;
        case Kind::Numbers: {
            std::string s;
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (i) s += ' ';
                s += FormatNumber(numbers[i]);
            }
            return s;
        }
        case Kind::Object: {
            // Can be null although the kind is Object, so it is tested before use.
            Object* o = objectPtr();
            return o ? o->displayName() : "none";
        }
        case Kind::List: {
            std::string s = "[";
            for (size_t i = 0; i < items.size(); ++i) {
                if (i) s += ", ";
                s += items[i].ToString();
            }
            return s + "]";
        }
        case Kind::Record: {
            std::string s = "{";
            // Relies on names and items having equal length, as Value::Record builds them.
            for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + names[i] + " = " + items[i].ToString();
            return s + "}";
        }
    }
    return "none";
}

namespace {
// The whole text must be a number: "1.5" passes, "1.5m" fails. from_chars takes no leading plus,
// so one is dropped first.
bool ParseDouble(std::string_view s, double& out) {
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool NumbersMatch(const std::vector<double>& actual, const std::vector<double>& expected, Value::Shape shape) {
    if (actual.size() != expected.size()) return false;
    auto close = [&](double a, double e) {
        if (shape == Value::Shape::Angles) {
            // Takes the shorter way round: 359.9995 against 0 leaves 0.0005, a match.
            double d = std::fmod(std::fabs(a - e), 360.0);
            return std::min(d, 360.0 - d) <= kTolerance;
        }
        return std::fabs(a - e) <= kTolerance;
    };
    // A quaternion and its negation are the same rotation, but the sign must flip in all
    // components together, so both readings are followed to the end.
    bool same = true, negated = shape == Value::Shape::Rotation;
    for (size_t i = 0; i < actual.size(); ++i) {
        same = same && close(actual[i], expected[i]);
        negated = negated && close(-actual[i], expected[i]);
    }
    return same || negated;
}
}  // namespace

bool Matches(const Value& actual, const std::string& expected) {
    switch (actual.kind) {
        case Value::Kind::None: return expected == "none";
        case Value::Kind::Bool: return expected == (actual.flag ? "true" : "false");
        case Value::Kind::Number: {
            double e;
            return ParseDouble(expected, e) && std::fabs(actual.number - e) <= kTolerance;
        }
        case Value::Kind::Text: return actual.text == expected;
        case Value::Kind::Numbers: {
            std::vector<double> e;
            for (auto& w : Words(expected)) {
                double d;
                if (!ParseDouble(w, d)) return false;
                e.push_back(d);
            }
            return NumbersMatch(actual.numbers, e, actual.shape);
        }
        // Compared as exact text, without tolerance: a list printed as "[1, 2]" does not match
        // "[1,2]".
        case Value::Kind::Object:
        case Value::Kind::List:
        case Value::Kind::Record: return actual.ToString() == expected;
    }
    return false;
}

}  // namespace retablo
