#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Summary.h"
#include "Tally.h"

using Entries = std::vector<std::pair<std::string, int64_t>>;

// A tally's entries in its ascending phrase order.
inline Entries EntriesOf(const Tally& tally) {
  Entries entries;
  for (size_t i = 0; i < tally.size(); ++i) entries.emplace_back(tally.Phrase(i), tally.Count(i));
  return entries;
}

inline std::vector<std::string> LinesOf(const SummaryLines& summary) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < summary.size(); ++i) lines.emplace_back(summary[i]);
  return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + '\n';
  return text;
}
