// The option a mistyped long option most likely meant, for both programs'
// "did you mean" line.
#pragma once

#include <string_view>
#include <vector>

namespace peltrix {

// The name of `names` closest to `typed` by edit distance (a letter put in,
// left out or changed counts one; two neighbours swapped count one too),
// when that distance is at most 2; the first such name on a tie. Empty
// when none is that close.
std::string_view closest_name(std::string_view typed, const std::vector<std::string_view>& names);

}  // namespace peltrix
