#include "Summary.h"

#include <algorithm>
#include <charconv>

#include "Tally.h"

void AppendSummaryLine(std::string& out, std::string_view phrase, int64_t count) {
  out += phrase;
  out += " (";
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
  out += ')';
}

void SummaryLines::Append(std::string_view phrase, int64_t count) {
  AppendSummaryLine(text_, phrase, count);
  ends_.push_back(text_.size());
}

std::vector<uint32_t> SummaryOrder(const Tally& tally, SortOrder order, bool onlyRepeated) {
  std::vector<uint32_t> entries = tally.Ordered(onlyRepeated);
  if (order == SortOrder::DescendingCount) {
    // Stable, so entries of equal count stay in ascending phrase order.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](uint32_t a, uint32_t b) { return tally.EntryCount(a) > tally.EntryCount(b); });
  }
  return entries;
}

SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated) {
  std::vector<uint32_t> byCountDescending;
  if (order == SortOrder::DescendingCount) byCountDescending = SummaryOrder(tally, order, onlyRepeated);
  const auto& entries = order == SortOrder::DescendingCount ? byCountDescending : tally.Ordered(onlyRepeated);
  SummaryLines lines;
  std::string phrase;
  for (const uint32_t entry : entries) {
    phrase.clear();
    tally.AppendEntryPhrase(entry, phrase);
    lines.Append(phrase, tally.EntryCount(entry));
  }
  return lines;
}
