#pragma once
// Internal: the phrase window of a counting pass, shared by the one-thread and the parallel count.

#include <array>
#include <cstdint>

#include "engine/internal/Tally.h"

namespace quorvane::internal {

// The last four words taken since the last phrase break. The window runs on across line
// ends; only a delimiter other than the blank right after a word breaks it, once that word
// has completed its phrases.
struct PhraseWindow {
  std::array<WordId, 4> words{};  // words[3] the newest
  int64_t count = 0;              // words taken since the last reset

  void Reset() { *this = {}; }

  // Takes `word`; `completed(length, phrase)` is called for each phrase of 2, 3 and 4 words
  // it completes, in that order.
  template <class Completed>
  void Take(WordId word, bool breaks, Completed&& completed) {
    words = {words[1], words[2], words[3], word};
    ++count;
    if (count >= 2) completed(2, PhraseWords{words[2], words[3]});
    if (count >= 3) completed(3, PhraseWords{words[1], words[2], words[3]});
    if (count >= 4) completed(4, words);
    if (breaks) Reset();
  }
};

// Completed phrases of one length wait here until a batch is full, so that the tally can
// fetch the memory of a whole batch at once.
class PendingPhrases {
 public:
  explicit PendingPhrases(Tally& tally) : tally_(tally) {}
  // `position` is that of the phrase's first word, which a new entry keeps while its tally
  // records first-met positions.
  void Add(const PhraseWords& phrase, uint64_t position = 0) { Add(phrase, tally_.Hash(phrase), position); }
  void Add(const PhraseWords& phrase, uint64_t hash, uint64_t position) {
    phrases_[count_] = phrase;
    hashes_[count_] = hash;
    positions_[count_] = position;
    if (++count_ == phrases_.size()) Flush();
  }
  void Flush() {
    tally_.TallyHashed(phrases_.data(), hashes_.data(), positions_.data(), count_);
    count_ = 0;
  }
  void Discard() { count_ = 0; }

 private:
  Tally& tally_;
  std::array<PhraseWords, Tally::MaxBatch> phrases_{};
  std::array<uint64_t, Tally::MaxBatch> hashes_{};
  std::array<uint64_t, Tally::MaxBatch> positions_{};
  size_t count_ = 0;
};

}  // namespace quorvane::internal
