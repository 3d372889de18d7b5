#include "Summary.h"

#include <algorithm>
#include <charconv>

#include "ListFormats.h"
#include "Tally.h"

namespace {

// Where the " (count)" that ends a line begins.
size_t CountStart(std::string_view line) { return line.rfind(" ("); }

}  // namespace

std::string_view SummaryLines::Phrase(size_t i) const {
  const std::string_view line = (*this)[i];
  return line.substr(0, CountStart(line));
}

int64_t SummaryLines::Count(size_t i) const {
  const std::string_view line = (*this)[i];
  int64_t count = 0;
  std::from_chars(line.data() + CountStart(line) + 2, line.data() + line.size() - 1, count);
  return count;
}

void SummaryLines::Append(uint32_t entry, std::string_view phrase, int64_t count) {
  entries_.push_back(entry);
  AppendShownLine(phrase, count, text_);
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
    lines.Append(entry, phrase, tally.EntryCount(entry));
  }
  return lines;
}
