#include "engine/Dispersion.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvane {

std::optional<double> JuillandsD(std::span<const int64_t> partCounts) {
  const auto n = static_cast<double>(partCounts.size());
  const auto total = static_cast<double>(std::accumulate(partCounts.begin(), partCounts.end(), int64_t{0}));
  if (partCounts.size() < 2 || total == 0) return std::nullopt;
  const double mean = total / n;
  double squares = 0;
  for (const int64_t count : partCounts)
    squares += (static_cast<double>(count) - mean) * (static_cast<double>(count) - mean);
  const double variation = std::sqrt(squares / n) / mean;
  // Rounding must not take an even spread above 1 or a single part below 0.
  return std::clamp(1 - variation / std::sqrt(n - 1), 0.0, 1.0);
}

}  // namespace quorvane
