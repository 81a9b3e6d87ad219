/*
 * Picks the listed name nearest a mistyped one: closest_name scores each candidate with distance,
 * a full table of edit costs, and keeps the lowest score under three.
 */
#include "base/suggest.h"

#include <algorithm>
#include <vector>

namespace peltrix {
namespace {

constexpr size_t kMostEdits = 2;

// The optimal string alignment distance: Levenshtein's, with the swap of
// two neighbours ("reprot") as one edit.
size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // For "reprot" against "report", d[5][5] becomes d[3][3] + 1 = 1 here.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string_view closest_name(std::string_view typed, const std::vector<std::string_view>& names) {
  std::string_view best;
  // Starting at three means a name three or more edits off never wins; the strict < keeps the
  // first name on a tie.
  size_t best_distance = kMostEdits + 1;
  for (std::string_view name : names) {
    const size_t d = distance(typed, name);
    if (d < best_distance) {
      best = name;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace peltrix
