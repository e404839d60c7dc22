#pragma once
// "Did you mean": the known name nearest to a mistyped one.
#include <string>
#include <string_view>
#include <vector>

namespace retablo {

// The candidate nearest to word (letters swapped, dropped, added or changed, case aside),
// when it is near enough to be what was meant; else empty. Ties go to the earlier one.
std::string Nearest(std::string_view word, const std::vector<std::string>& candidates);
// " (did you mean 'NAME'?)" for the nearest candidate, or empty.
std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace retablo
