#include "PhraseCounter.h"

PhraseCounter::PhraseCounter(const std::string& locale) : collation_(locale) {}

void PhraseCounter::ResetPhraseWindow() {
  wordCount_ = 0;
  words_ = {};
}

void PhraseCounter::TallyPhrases(std::string_view text, std::string_view delimiterText) {
  CountsCurrent = false;  // stays false if the pass fails half-way
  if (DelimsChanged) {
    delimiters_ = RebuildDelimiters(delimiterText);
    DelimsChanged = false;
  }
  CountPhrases(text, delimiters_);
  CountsCurrent = true;
}

void PhraseCounter::CountPhrases(std::string_view text, const DelimiterSet& delimiters) {
  BeginCount(delimiters);
  CountLines(text);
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
  for (Tally* tally : {&tally2_, &tally3_, &tally4_}) tally->RecordFirstMet(recordFirstMet);
  for (PendingPhrases* pending : {&pending2_, &pending3_, &pending4_})
    pending->Discard();  // left by a failed pass
}

void PhraseCounter::CountLines(std::string_view lines, uint64_t position) {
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
  }
}

// The k-th word read on completes only the phrases of more than k words, those that
// start before it.
bool PhraseCounter::FinishPhrases(std::string_view lines, uint64_t position) {
  WordStream stream(lines, delimiters_);
  ScannedWord scanned;
  while (wordCount_ > 0 && wordsReadOn_ < 3 && stream.Next(scanned)) {
    ++wordsReadOn_;
    WordId id;
    lexicon_.InternBatch(&scanned.word, 1, &id);
    TakeWord(id, scanned.endChar, position + uint64_t(scanned.word.data() - lines.data()), wordsReadOn_ + 1);
  }
  return wordCount_ == 0 || wordsReadOn_ == 3;
}

void PhraseCounter::EndCount() {
  for (PendingPhrases* pending : {&pending2_, &pending3_, &pending4_}) pending->Flush();
}

// The window runs on across line ends; only a delimiter other than the blank right after
// a word breaks it, once that word has completed its phrases.
void PhraseCounter::TakeWord(WordId word, char32_t endChar, uint64_t position, int shortest) {
  words_ = {words_[1], words_[2], words_[3], word};
  if (recordFirstMet_) positions_ = {positions_[1], positions_[2], positions_[3], position};
  ++wordCount_;
  if (wordCount_ >= 2 && shortest <= 2 && counted_[2]) pending2_.Add({words_[2], words_[3]}, positions_[2]);
  if (wordCount_ >= 3 && shortest <= 3 && counted_[3])
    pending3_.Add({words_[1], words_[2], words_[3]}, positions_[1]);
  if (wordCount_ >= 4 && counted_[4]) pending4_.Add(words_, positions_[0]);
  if (IsPhraseBreak(endChar)) ResetPhraseWindow();
}

std::string_view PhraseCounter::Words(int i) const {
  if (i < 1 || i > 4 || i < 5 - wordCount_) return {};  // outside the window, or not taken yet
  return lexicon_.Text(words_[i - 1]);
}

std::string PhraseCounter::LastPhrase(int length) const {
  if (wordCount_ < length) return {};
  std::string phrase;
  for (int i = 5 - length; i <= 4; ++i) {
    if (!phrase.empty()) phrase += ' ';
    phrase += Words(i);
  }
  return phrase;
}
