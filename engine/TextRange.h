#pragma once
// In how many texts each phrase was met: the range of a phrase over several files.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvane {

class DelimiterSet;
class Tally;

// For each entry of `tally`, by entry number, how many of `texts` hold its phrase, compared
// caseless as in the tally: each text is counted once more on its own, with `delimiters`, on
// `threads` threads.
std::vector<int64_t> TextsHolding(const Tally& tally, std::span<const std::string_view> texts,
                                  const DelimiterSet& delimiters, int threads);

}  // namespace quorvane
