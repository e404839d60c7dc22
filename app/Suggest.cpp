/*
 * Finds the known name closest to a mistyped word by edit distance over lower-cased text.
 * DidYouMean wraps the result of Nearest in a phrase, and an empty result passes through as no
 * hint.
 */
#include "app/Suggest.h"

#include <algorithm>
#include <cctype>

namespace retablo {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits between a and b, a swap of neighbours counting as one.
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three ways in are a dropped, an added and a changed letter; the next test adds
            // the swap, so "tset" is 1 from "test", not 2.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string Nearest(std::string_view word, const std::vector<std::string>& candidates) {
    // Names are short; a word far longer than any is no typo of one.
    if (word.empty() || word.size() > 200) return "";
    const std::string w = Lower(word);
    const size_t allowed = w.size() <= 3 ? 1 : w.size() <= 8 ? 2 : 3;
    std::string best;
    // One past the limit, so the strict comparison below takes distances up to allowed and keeps
    // the earlier of equals.
    size_t bestDistance = allowed + 1;
    for (const std::string& c : candidates) {
        // The distance is at least the difference in length. Adding on both sides keeps the
        // unsigned sizes from wrapping.
        if (c.size() > w.size() + allowed || c.size() + allowed < w.size()) continue;
        const size_t d = Distance(w, Lower(c));
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates) {
    const std::string near = Nearest(word, candidates);
    return near.empty() ? "" : " (did you mean '" + near + "'?)";
}

}  // namespace retablo
