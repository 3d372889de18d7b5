/*
 * Finds how many of the given texts contain each phrase of a tally, by counting every text alone
 * and matching its entries back. Entry numbers and word ids belong to a single count, so the
 * folded phrase is the key between them. The result is indexed by the entries of the tally passed
 * in.
 */
#include "engine/TextRange.h"

#include <string>
#include <unordered_map>

#include "engine/PhraseCounter.h"
#include "engine/internal/Tally.h"

namespace quorvane {

namespace {

// The caseless form of an entry's phrase, which is the same in every count.
std::string FoldedPhrase(const internal::Tally& tally, uint32_t entry) {
  std::string phrase;
  for (int k = 0; k < tally.PhraseLength(); ++k) {
    if (k > 0) phrase += ' ';
    phrase += tally.Words().FoldedText(tally.Words().Folded(tally.EntryWords(entry)[k]));
  }
  return phrase;
}

}  // namespace

std::vector<int64_t> TextsHolding(const Tally& tally, std::span<const std::string_view> texts,
                                  const DelimiterSet& delimiters, int threads) {
  const internal::Tally& counted = internal::Internal(tally);
  std::unordered_map<std::string, uint32_t> entryOf;
  for (uint32_t entry = 0; entry < counted.size(); ++entry)
    entryOf.emplace(FoldedPhrase(counted, entry), entry);
  std::vector<int64_t> holding(counted.size());
  PhraseCounter alone("");
  alone.SetThreads(threads);
  for (const std::string_view text : texts) {
    alone.CountPhrases({&text, 1}, delimiters, nullptr, tally.PhraseLength());
    const internal::Tally& inText = internal::Internal(alone.TallyOf(tally.PhraseLength()));
    for (uint32_t entry = 0; entry < inText.size(); ++entry) {
      // A text has one entry per folded phrase, so it adds 1 however often the phrase occurs: 5
      // times in one text and once in another gives 2.
      if (const auto found = entryOf.find(FoldedPhrase(inText, entry)); found != entryOf.end())
        ++holding[found->second];
    }
  }
  return holding;
}

}  // namespace quorvane
