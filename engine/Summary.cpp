#include "Summary.h"

#include <algorithm>
#include <charconv>

#include "Tally.h"

void SummaryLines::Append(std::string_view phrase, int64_t count) {
  text_ += phrase;
  text_ += " (";
  char digits[24];
  text_.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
  text_ += ')';
  ends_.push_back(text_.size());
}

SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated) {
  const std::vector<uint32_t>& alphabetical = tally.Ordered(onlyRepeated);
  std::vector<uint32_t> byCountDescending;
  if (order == SortOrder::DescendingCount) {
    byCountDescending = alphabetical;
    // Stable, so entries of equal count stay in ascending phrase order.
    std::stable_sort(byCountDescending.begin(), byCountDescending.end(),
                     [&](uint32_t a, uint32_t b) { return tally.EntryCount(a) > tally.EntryCount(b); });
  }
  const auto& entries = order == SortOrder::DescendingCount ? byCountDescending : alphabetical;

  SummaryLines lines;
  std::string phrase;
  for (const uint32_t entry : entries) {
    phrase.clear();
    tally.AppendEntryPhrase(entry, phrase);
    lines.Append(phrase, tally.EntryCount(entry));
  }
  return lines;
}
