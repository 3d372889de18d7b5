#include "PhraseCounter.h"

#include <algorithm>

PhraseCounter::PhraseCounter(const std::string& locale) : collation_(locale) {}

void PhraseCounter::ResetPhraseWindow() { window_.Reset(); }

void PhraseCounter::TallyPhrases(std::string_view text, std::string_view delimiterText,
                                 CountControl* control) {
  CountsCurrent = false;  // stays false if the pass fails half-way
  tally2_.Clear();
  tally3_.Clear();
  tally4_.Clear();
  lexicon_.Clear();
  ResetPhraseWindow();
  const DelimiterSet previous = delimiters_;
  if (DelimsChanged) delimiters_ = RebuildDelimiters(delimiterText);
  for (Tally* tally : {&tally2_, &tally3_, &tally4_}) tally->SetOrderThreads(std::max(Threads, 1));

  // Two chunks a thread, so that a thread that finishes early finds more to do.
  constexpr size_t MinChunkBytes = size_t{64} << 10;
  const size_t perChunk =
      ChunkBytes > 0
          ? ChunkBytes
          : std::max(MinChunkBytes, text.size() / (2 * static_cast<size_t>(std::max(Threads, 1))) + 1);
  if (control != nullptr) control->done = 0;
  try {
    if (Threads > 1 && text.size() > perChunk) {
      CountInParallel(text, delimiters_, Threads, perChunk, control, lexicon_, tally2_, tally3_, tally4_,
                      window_);
    } else {
      CountOnOneThread(text, control);
    }
  } catch (...) {
    delimiters_ = previous;
    throw;
  }
  DelimsChanged = false;
  CountsCurrent = true;
}

void PhraseCounter::CountOnOneThread(std::string_view text, CountControl* control) {
  if (control != nullptr) control->total = text.size();
  PendingPhrases pending[] = {PendingPhrases(tally2_), PendingPhrases(tally3_), PendingPhrases(tally4_)};
  const auto completed = [&](int length, const PhraseWords& phrase) { pending[length - 2].Add(phrase); };

  // Words are interned a batch at a time, so that the lexicon can fetch their memory at once.
  WordStream stream(text, delimiters_);
  std::array<ScannedWord, StringPool::MaxBatch> scanned;
  std::array<std::string_view, StringPool::MaxBatch> words;
  std::array<WordId, StringPool::MaxBatch> ids;
  for (;;) {
    size_t count = 0;
    while (count < scanned.size() && stream.Next(scanned[count])) {
      words[count] = scanned[count].word;
      ++count;
    }
    if (count == 0) break;
    lexicon_.InternBatch(words.data(), count, ids.data());
    for (size_t i = 0; i < count; ++i) window_.Take(ids[i], IsPhraseBreak(scanned[i].endChar), completed);
    if (control != nullptr) {
      if (control->cancel.load(std::memory_order_relaxed)) throw CountCancelled();
      control->done.store(static_cast<uint64_t>(words[count - 1].data() - text.data()),
                          std::memory_order_relaxed);
    }
  }
  for (PendingPhrases& phrases : pending) phrases.Flush();
  if (control != nullptr) control->done = text.size();
}

std::string_view PhraseCounter::Words(int i) const {
  if (i < 1 || i > 4 || i < 5 - window_.count) return {};  // outside the window, or not taken yet
  return lexicon_.Text(window_.words[i - 1]);
}

std::string PhraseCounter::LastPhrase(int length) const {
  if (window_.count < length) return {};
  std::string phrase;
  for (int i = 5 - length; i <= 4; ++i) {
    if (!phrase.empty()) phrase += ' ';
    phrase += Words(i);
  }
  return phrase;
}
