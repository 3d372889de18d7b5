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
  while (!text.empty()) {
    const size_t end = text.find('\n');
    TallyLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  CountsCurrent = true;
}

// The window runs on across line ends; only a delimiter other than the blank right after
// a word breaks it, once that word has completed its phrases.
void PhraseCounter::TallyLine(std::string_view line) {
  std::string_view rest = Trim(line);
  while (!rest.empty()) {
    const ScannedWord scanned = NextWord(rest, delimiters_);
    if (scanned.word.empty()) return;
    words_ = {words_[1], words_[2], words_[3], lexicon_.Intern(scanned.word)};
    ++wordCount_;
    if (wordCount_ >= 2) tally2_.TallyPhrase(&words_[2]);
    if (wordCount_ >= 3) tally3_.TallyPhrase(&words_[1]);
    if (wordCount_ >= 4) tally4_.TallyPhrase(&words_[0]);
    if (scanned.endChar != U' ') ResetPhraseWindow();
  }
}

std::string_view PhraseCounter::Words(int i) const {
  if (i < 5 - wordCount_) return {};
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
