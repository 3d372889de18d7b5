#pragma once
// Counting on every core. The text is cut at line ends into chunks; each chunk's words are
// scanned and interned on a thread of their own, and the chunks' words are then merged in
// text order into the one lexicon, so every word gets the id a one-thread pass would give
// it. Each phrase's hash then picks its shard, worked out a chunk on each thread; each thread
// walks all words in text order with its own phrase window and tallies only the phrases of
// its shard: every phrase is met by one thread, in text order, so its count and its
// first-met form are those of a one-thread pass. The shards of a tally are joined at the end.
// A count that records first-met positions gives each thread the position of every word,
// so that each phrase keeps that of its first occurrence, as a one-thread pass does.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/CountControl.h"

namespace quorvane {
class DelimiterSet;
}

namespace quorvane::internal {

class Lexicon;
struct PhraseWindow;
class Tally;

// What a count that records first-met positions takes beside its texts.
struct FirstMetCount {
  std::span<const uint64_t> positions;  // of each text's first byte
  // The text right after the last one, read on only to complete the phrases begun before
  // it, as PhraseCounter::FinishPhrases does; its words are not counted.
  std::string_view readOn;
  std::vector<uint64_t>* wordFirstMet = nullptr;  // filled by WordId, as the word counts
};

// Splits `text` into chunks of at least `chunkBytes` bytes, each ending just after a line
// end (the last one at the end of the text). A line longer than that makes a longer chunk.
std::vector<std::string_view> SplitAtLineEnds(std::string_view text, size_t chunkBytes);

// The counting pass of PhraseCounter on `threads` threads over `texts`, one after another
// with no phrase spanning two, each cut into chunks of `chunkBytes`. Fills the empty
// `lexicon`, the counts of the words by WordId `wordCounts` and the tallies, and leaves
// `window` as a one-thread pass would. With `onlyLength`
// (1 to 4) only that tally is filled, the others stay empty. With `firstMet`, the tallies'
// new entries record their first-met positions (Tally::RecordFirstMet).
void CountInParallel(std::span<const std::string_view> texts, const DelimiterSet& delimiters, int threads,
                     size_t chunkBytes, int onlyLength, CountControl* control, Lexicon& lexicon,
                     std::vector<int64_t>& wordCounts, Tally& tally2, Tally& tally3, Tally& tally4,
                     PhraseWindow& window, const FirstMetCount* firstMet = nullptr);

}  // namespace quorvane::internal
