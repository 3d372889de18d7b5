#include "engine/Summary.h"

#include <algorithm>
#include <charconv>

#include "engine/ListFormats.h"
#include "engine/Tally.h"

namespace quorvane {

using namespace internal;

namespace {

// Where the " (count)" that ends a line begins.
size_t CountStart(std::string_view line) { return line.rfind(" ("); }

// Whether each spelling of `lexicon` folds as one of `words` does, by WordId.
std::vector<bool> CommonSpellings(const Lexicon& lexicon, const std::vector<std::string>& words) {
  std::vector<bool> commonFolded(lexicon.FoldedCount());
  for (const std::string& word : words) {
    if (const auto folded = lexicon.FindFolded(word)) commonFolded[*folded] = true;
  }
  std::vector<bool> common(lexicon.SpellingCount());
  for (WordId w = 0; w < common.size(); ++w) common[w] = commonFolded[lexicon.Folded(w)];
  return common;
}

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

std::vector<uint32_t> SummaryOrder(const Tally& tally, SortOrder order, bool onlyRepeated) {
  std::vector<uint32_t> entries = tally.Ordered(onlyRepeated);
  if (order == SortOrder::DescendingCount) {
    // Stable, so entries of equal count stay in ascending phrase order.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](uint32_t a, uint32_t b) { return tally.EntryCount(a) > tally.EntryCount(b); });
  }
  return entries;
}

SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated,
                          const std::vector<std::string>& commonWords) {
  std::vector<uint32_t> byCountDescending;
  if (order == SortOrder::DescendingCount) byCountDescending = SummaryOrder(tally, order, onlyRepeated);
  const auto& entries = order == SortOrder::DescendingCount ? byCountDescending : tally.Ordered(onlyRepeated);

  const std::vector<bool> common =
      commonWords.empty() ? std::vector<bool>() : CommonSpellings(tally.Words(), commonWords);
  const auto allCommon = [&](uint32_t entry) {
    const PhraseWords& words = tally.EntryWords(entry);
    for (int k = 0; k < tally.PhraseLength(); ++k) {
      if (!common[words[k]]) return false;
    }
    return true;
  };

  SummaryLines lines;
  std::string phrase;
  for (const uint32_t entry : entries) {
    if (!common.empty() && allCommon(entry)) continue;
    phrase.clear();
    tally.AppendEntryPhrase(entry, phrase);
    lines.Append(entry, phrase, tally.EntryCount(entry));
  }
  return lines;
}

}  // namespace quorvane
