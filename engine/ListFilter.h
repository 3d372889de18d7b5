#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Delimiters.h"

namespace quorvane {

class SummaryLines;
class Tally;

// The lines of `lines`, a summary of `tally`, whose phrases hold the words of `typed` as
// consecutive whole words, in the typed order, anywhere in the phrase; words compare as
// phrase identity compares them (case folded). `typed` is split into words by `delimiters`,
// the set of the count that made the tally. Gives the numbers of the lines kept, in order,
// or nothing when `typed` holds no word, which keeps every line.
std::optional<std::vector<uint32_t>> FilterSummary(const SummaryLines& lines, const Tally& tally,
                                                   std::string_view typed, const DelimiterSet& delimiters);

}  // namespace quorvane
