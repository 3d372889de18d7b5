#pragma once
// Internal: the words of a text interned a batch at a time, for the one-thread and the
// parallel count alike.

#include <array>
#include <span>
#include <string_view>

#include "engine/Delimiters.h"
#include "engine/internal/Lexicon.h"

namespace quorvane::internal {

// Takes the words of `text` as WordStream gives them, at most StringPool::MaxBatch at a time,
// so that the lexicon can fetch the memory of a whole batch at once: interns each batch into
// `lexicon` and calls `take(scanned, ids)` with its words and their ids.
template <class TakeBatch>
void InternWordBatches(std::string_view text, const DelimiterSet& delimiters, Lexicon& lexicon,
                       TakeBatch&& take) {
  WordStream stream(text, delimiters);
  std::array<ScannedWord, StringPool::MaxBatch> scanned;
  std::array<std::string_view, StringPool::MaxBatch> words;
  std::array<WordId, StringPool::MaxBatch> ids;
  for (;;) {
    size_t count = 0;
    while (count < scanned.size() && stream.Next(scanned[count])) {
      words[count] = scanned[count].word;
      ++count;
    }
    if (count == 0) return;
    lexicon.InternBatch(words.data(), count, ids.data());
    take(std::span<const ScannedWord>(scanned.data(), count), std::span<const WordId>(ids.data(), count));
  }
}

}  // namespace quorvane::internal
