#pragma once
// The obvious way to count phrases, as a yardstick for the engine: split on blanks,
// lower-case, one hash map of phrase strings per phrase length.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using NaiveTally = std::unordered_map<std::string, int>;

// Tallies of the 2-, 3- and 4-word phrases of `text`, in that order.
std::array<NaiveTally, 3> NaiveCount(std::string_view text);

// The entries of `tally` by descending count, then by bytes.
std::vector<std::pair<std::string, int>> NaiveByCount(const NaiveTally& tally);

// Sorts (phrase, count) pairs by descending count, then by bytes.
void SortByCount(std::vector<std::pair<std::string, int>>& entries);
