#include "engine/PhraseCounter.h"

#include <algorithm>

namespace quorvane {

using namespace internal;

PhraseCounter::PhraseCounter(const std::string& locale) : collation_(locale) {}

void PhraseCounter::ResetPhraseWindow() { window_.Reset(); }

void PhraseCounter::TallyPhrases(std::string_view text, std::string_view delimiterText,
                                 CountControl* control) {
  CountsCurrent = false;  // stays false if the pass fails half-way
  const DelimiterSet previous = delimiters_;
  try {
    CountPhrases({&text, 1}, DelimsChanged ? RebuildDelimiters(delimiterText) : delimiters_, control);
  } catch (...) {
    delimiters_ = previous;
    throw;
  }
  DelimsChanged = false;
  CountsCurrent = true;
}

void PhraseCounter::CountPhrases(std::span<const std::string_view> texts, const DelimiterSet& delimiters,
                                 CountControl* control, int onlyLength) {
  BeginCount(delimiters, false, onlyLength);
  size_t textBytes = 0;
  for (const std::string_view text : texts) textBytes += text.size();
  // Two chunks a thread, so that a thread that finishes early finds more to do.
  constexpr size_t MinChunkBytes = size_t{64} << 10;
  const size_t perChunk =
      ChunkBytes > 0
          ? ChunkBytes
          : std::max(MinChunkBytes, textBytes / (2 * static_cast<size_t>(std::max(Threads, 1))) + 1);
  if (control != nullptr) control->done = 0;
  if (Threads > 1 && textBytes > perChunk) {
    CountInParallel(texts, delimiters_, Threads, perChunk, onlyLength, control, lexicon_, tally2_, tally3_,
                    tally4_, window_);
    return;
  }
  if (control != nullptr) control->total = textBytes;
  uint64_t position = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0 && !texts[i].empty()) ResetPhraseWindow();
    CountLines(texts[i], position, control);
    position += texts[i].size();
  }
  EndCount();
}

void PhraseCounter::BeginCount(const DelimiterSet& delimiters, bool recordFirstMet, int onlyLength) {
  tally2_.Clear();
  tally3_.Clear();
  tally4_.Clear();
  lexicon_.Clear();
  ResetPhraseWindow();
  if (&delimiters != &delimiters_) delimiters_ = delimiters;
  recordFirstMet_ = recordFirstMet;
  for (int length = 2; length <= 4; ++length) counted_[length] = onlyLength == 0 || onlyLength == length;
  for (Tally* tally : {&tally2_, &tally3_, &tally4_}) {
    tally->RecordFirstMet(recordFirstMet);
    tally->SetOrderThreads(std::max(Threads, 1));
  }
  for (PendingPhrases& pending : pending_) pending.Discard();  // left by a failed pass
}

void PhraseCounter::CountLines(std::string_view lines, uint64_t position, CountControl* control) {
  wordsReadOn_ = 0;
  // Words are interned a batch at a time, so that the lexicon can fetch their memory at once.
  WordStream stream(lines, delimiters_);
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
    for (size_t i = 0; i < count; ++i) {
      TakeWord(ids[i], scanned[i].endChar, position + uint64_t(scanned[i].word.data() - lines.data()));
    }
    if (control != nullptr) {
      if (control->cancel.load(std::memory_order_relaxed)) throw CountCancelled();
      control->done.store(static_cast<uint64_t>(words[count - 1].data() - lines.data()),
                          std::memory_order_relaxed);
    }
  }
  if (control != nullptr) control->done = lines.size();
}

// The k-th word read on completes only the phrases of more than k words, those that
// start before it.
bool PhraseCounter::FinishPhrases(std::string_view lines, uint64_t position) {
  WordStream stream(lines, delimiters_);
  ScannedWord scanned;
  while (window_.count > 0 && wordsReadOn_ < 3 && stream.Next(scanned)) {
    ++wordsReadOn_;
    WordId id;
    lexicon_.InternBatch(&scanned.word, 1, &id);
    TakeWord(id, scanned.endChar, position + uint64_t(scanned.word.data() - lines.data()), wordsReadOn_ + 1);
  }
  return window_.count == 0 || wordsReadOn_ == 3;
}

void PhraseCounter::EndCount() {
  for (PendingPhrases& pending : pending_) pending.Flush();
}

// A phrase's first-met position is that of its first word.
void PhraseCounter::TakeWord(WordId word, char32_t endChar, uint64_t position, int shortest) {
  if (recordFirstMet_) positions_ = {positions_[1], positions_[2], positions_[3], position};
  window_.Take(word, IsPhraseBreak(endChar), [&](int length, const PhraseWords& phrase) {
    if (length >= shortest && counted_[length]) pending_[length - 2].Add(phrase, positions_[4 - length]);
  });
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

}  // namespace quorvane
