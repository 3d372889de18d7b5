/*
 * Turns a finished tally into the lines of a list in two steps. ListEntries selects and orders
 * entry numbers, then BuildSummary writes the phrase and count of each into a SummaryLines,
 * leaving out phrases made up of common words. An entry number means something only with the tally
 * it came from, so both steps must be given the same one.
 */
#include "engine/Summary.h"

#include <algorithm>

#include "engine/internal/ListRules.h"
#include "engine/internal/Tally.h"
#include "engine/internal/Varint.h"

namespace quorvane {

using internal::Lexicon;
using internal::WordId;

namespace {

// Whether each spelling of `lexicon` folds as one of `words` does, by WordId.
std::vector<bool> CommonSpellings(const Lexicon& lexicon, const std::vector<std::string>& words) {
  // Common words are marked by folded id first, so each is looked up once and a spelling is then
  // settled by indexing. A word the lexicon lacks marks nothing.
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
  std::string_view line = Line(i);
  // Taking the count off the front leaves just the phrase in `line`.
  internal::TakeVarint(line);
  return line;
}

int64_t SummaryLines::Count(size_t i) const {
  std::string_view line = Line(i);
  return static_cast<int64_t>(internal::TakeVarint(line));
}

void SummaryLines::Append(uint32_t entry, std::string_view phrase, int64_t count) {
  internal::PutVarint(text_, static_cast<uint64_t>(count));
  text_ += phrase;
  // Recorded once count and phrase are both in, since Line also takes this end as the start of the
  // next line.
  ends_.push_back(text_.size());
  entries_.push_back(entry);
}

std::vector<uint32_t> SummaryOrder(const Tally& tally, SortOrder order, bool onlyRepeated) {
  return ListEntries(tally, {.order = order, .minCount = onlyRepeated ? 2 : 1});
}

std::vector<uint32_t> ListEntries(const Tally& tally, const ListChoice& choice,
                                  const std::vector<double>& scores) {
  const internal::Tally& counted = internal::Internal(tally);
  std::vector<uint32_t> entries = counted.Ordered(choice.minCount > 1);
  // Ordered(true) has already dropped counts of 1, so only a higher minimum needs this: with 5 it
  // removes counts 2 to 4.
  if (choice.minCount > 2)
    std::erase_if(entries, [&](uint32_t entry) { return counted.EntryCount(entry) < choice.minCount; });
  if (choice.order == SortOrder::Association && tally.PhraseLength() == 2) {
    const std::vector<double> made =
        scores.empty() ? AssociationScoresOf(tally, choice.measure, choice.minCount) : std::vector<double>();
    const std::vector<double>& score = scores.empty() ? made : scores;
    // The entries arrive in phrase order, and the stable sort keeps that order among equal scores.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](uint32_t a, uint32_t b) { return score[a] > score[b]; });
  } else if (choice.order != SortOrder::Alpha) {
    internal::SortByDescendingCount(entries, [&](uint32_t entry) { return counted.EntryCount(entry); });
  }
  // Cut only after sorting, so that `top` keeps the highest ranked.
  if (choice.top > 0 && entries.size() > choice.top) entries.resize(choice.top);
  return entries;
}

SummaryLines BuildSummary(const Tally& tally, SortOrder order, bool onlyRepeated,
                          const std::vector<std::string>& commonWords) {
  return BuildSummary(tally, SummaryOrder(tally, order, onlyRepeated), commonWords);
}

SummaryLines BuildSummary(const Tally& tally, const std::vector<uint32_t>& entries,
                          const std::vector<std::string>& commonWords) {
  const internal::Tally& counted = internal::Internal(tally);
  const std::vector<bool> common =
      commonWords.empty() ? std::vector<bool>() : CommonSpellings(counted.Words(), commonWords);
  const auto allCommon = [&](uint32_t entry) {
    const internal::PhraseWords& words = counted.EntryWords(entry);
    for (int k = 0; k < counted.PhraseLength(); ++k) {
      if (!common[words[k]]) return false;
    }
    return true;
  };

  SummaryLines lines;
  std::string phrase;
  for (const uint32_t entry : entries) {
    // An empty `common` means no filter and must not be indexed, so it is tested first.
    if (!common.empty() && allCommon(entry)) continue;
    phrase.clear();
    counted.AppendEntryPhrase(entry, phrase);
    lines.Append(entry, phrase, counted.EntryCount(entry));
  }
  return lines;
}

}  // namespace quorvane
