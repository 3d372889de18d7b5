#pragma once
// Internal: the rules of a list of phrases, for the list of a tally and that of merged
// partial tallies alike.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvane::internal {

// Whether a list of only the phrases counted more than once (`onlyRepeated`) holds one
// counted `count` times.
inline bool IsListed(int64_t count, bool onlyRepeated) { return !onlyRepeated || count > 1; }

// Puts `rows`, which come in ascending phrase order, in descending order of `countOf(row)`;
// rows of equal count stay in ascending phrase order.
template <class Row, class CountOf>
void SortByDescendingCount(std::vector<Row>& rows, CountOf countOf) {
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return countOf(a) > countOf(b); });
}

}  // namespace quorvane::internal
