#include "PhraseCounter.h"

PhraseCounter::PhraseCounter(const std::string& locale) : collation_(locale) {}

void PhraseCounter::ResetPhraseWindow() {
  wordCount_ = 0;
  words_ = {};
}

void PhraseCounter::TallyPhrases(std::string_view text, std::string_view delimiterText) {
  CountsCurrent = false;  // stays false if the pass fails half-way
  tally2_.Clear();
  tally3_.Clear();
  tally4_.Clear();
  lexicon_.Clear();
  ResetPhraseWindow();
  if (DelimsChanged) {
    delimiters_ = RebuildDelimiters(delimiterText);
    DelimsChanged = false;
  }
  for (PendingPhrases* pending : {&pending2_, &pending3_, &pending4_})
    pending->Discard();  // left by a failed pass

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
    for (size_t i = 0; i < count; ++i) TakeWord(ids[i], scanned[i].endChar);
  }
  for (PendingPhrases* pending : {&pending2_, &pending3_, &pending4_}) pending->Flush();
  CountsCurrent = true;
}

// The window runs on across line ends; only a delimiter other than the blank right after
// a word breaks it, once that word has completed its phrases.
void PhraseCounter::TakeWord(WordId word, char32_t endChar) {
  words_ = {words_[1], words_[2], words_[3], word};
  ++wordCount_;
  if (wordCount_ >= 2) pending2_.Add({words_[2], words_[3]});
  if (wordCount_ >= 3) pending3_.Add({words_[1], words_[2], words_[3]});
  if (wordCount_ >= 4) pending4_.Add(words_);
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
