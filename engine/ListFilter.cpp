#include "engine/ListFilter.h"

#include <array>

#include "engine/Summary.h"
#include "engine/internal/Tally.h"

namespace quorvane {

using internal::Lexicon;
using internal::WordId;

std::optional<std::vector<uint32_t>> FilterSummary(const SummaryLines& lines, const Tally& tally,
                                                   std::string_view typed, const DelimiterSet& delimiters) {
  std::vector<std::string_view> words;
  WordStream stream(typed, delimiters);
  for (ScannedWord scanned; stream.Next(scanned);) words.push_back(scanned.word);
  if (words.empty()) return std::nullopt;

  std::vector<uint32_t> kept;
  const auto length = static_cast<size_t>(tally.PhraseLength());
  if (words.size() > length) return kept;

  // Bit k of matches[w] is set when the spelling w folds as typed word k does, so a line is
  // tested on its spellings alone, without looking up how each one folds.
  const internal::Tally& counted = internal::Internal(tally);
  const Lexicon& lexicon = counted.Words();
  std::array<uint32_t, 4> typedFolded{};
  for (size_t k = 0; k < words.size(); ++k) {
    const auto folded = lexicon.FindFolded(words[k]);
    if (!folded) return kept;  // no phrase holds a word the count never met
    typedFolded[k] = *folded;
  }
  std::vector<uint8_t> matches(lexicon.SpellingCount());
  for (WordId w = 0; w < matches.size(); ++w) {
    for (size_t k = 0; k < words.size(); ++k) {
      if (lexicon.Folded(w) == typedFolded[k]) matches[w] |= static_cast<uint8_t>(1u << k);
    }
  }

  const size_t lastStart = length - words.size();
  for (size_t line = 0; line < lines.size(); ++line) {
    const internal::PhraseWords& phrase = counted.EntryWords(lines.Entry(line));
    for (size_t start = 0; start <= lastStart; ++start) {
      size_t k = 0;
      while (k < words.size() && (matches[phrase[start + k]] >> k) & 1) ++k;
      if (k == words.size()) {
        kept.push_back(static_cast<uint32_t>(line));
        break;
      }
    }
  }
  return kept;
}

}  // namespace quorvane
