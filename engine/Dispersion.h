#pragma once
// How evenly something is spread over a text cut into equal parts.

#include <cstdint>
#include <optional>
#include <span>

namespace quorvane {

// The part, from 0, of `parts` equal parts of the positions 0 to `length` - 1 that `position`
// lies in.
constexpr int64_t PartOf(int64_t position, int64_t length, int64_t parts) {
  return position * parts / length;
}

// Juilland's D of how often something occurs in each of n equal parts of a text:
// 1 - V / sqrt(n - 1), where V is the coefficient of variation of the counts (their population
// standard deviation over their mean). 1 for an even spread, 0 for everything in one part;
// nothing for fewer than two parts or no occurrence at all.
std::optional<double> JuillandsD(std::span<const int64_t> partCounts);

}  // namespace quorvane
