#include "PhraseCounter.h"

PhraseCounter::PhraseCounter(const std::string& locale) : collation_(locale) {}

void PhraseCounter::ResetPhraseWindow() {
  wordCount_ = 0;
  words_ = {};
}

namespace {

// The words of a text as the pass takes them: line by line, each line trimmed first.
class WordStream {
 public:
  WordStream(std::string_view text, const DelimiterSet& delimiters)
      : text_(text), delimiters_(delimiters) {}

  // The next word with its ending character; false at the end of the text.
  bool Next(ScannedWord& scanned) {
    for (;;) {
      if (!line_.empty()) {
        scanned = NextWord(line_, delimiters_);
        if (!scanned.word.empty()) return true;
      }
      if (text_.empty()) return false;
      const size_t end = text_.find('\n');
      line_ = Trim(text_.substr(0, end));
      text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
    }
  }

 private:
  std::string_view text_;  // the lines not yet begun
  std::string_view line_;  // the unread rest of the current line
  const DelimiterSet& delimiters_;
};

}  // namespace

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
  for (PendingPhrases* pending : {&pending2_, &pending3_, &pending4_}) pending->Discard();  // left by a failed pass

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
  if (endChar != U' ') ResetPhraseWindow();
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
