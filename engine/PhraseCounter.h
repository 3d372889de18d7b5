#pragma once
// The counting engine. Data flows one way:
//   text lines + delimiter text -> PhraseCounter::TallyPhrases -> Tally2/3/4
//   Tally -> BuildSummary (Summary.h) -> the lines the user sees, each with its tally entry
//   lines + typed words -> FilterSummary (ListFilter.h) -> the lines kept
//   lines -> ListFormats.h -> CSV, TSV or text bytes
//   text + phrase -> FindAllOccurrences (PhraseSearch.h) -> where it was counted
// Within a pass, NextWord (Delimiters.h) takes each word off a line, the Lexicon gives it
// an id, the last four ids form the phrase window, and each completed phrase is counted.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Collation.h"
#include "Delimiters.h"
#include "Lexicon.h"
#include "Tally.h"

// The counting state of the main window: the delimiter set, the phrase window and the
// three tallies, with the two flags that decide when to count again.
class PhraseCounter {
 public:
  // Orders phrases by the collation of `locale` (an ICU id; empty is the root collation).
  explicit PhraseCounter(const std::string& locale = Collation::UserLocale());
  PhraseCounter(const PhraseCounter&) = delete;
  PhraseCounter& operator=(const PhraseCounter&) = delete;

  bool CountsCurrent = false;  // the tallies were counted from the current text
  bool DelimsChanged = false;  // the delimiter text changed since the set was last rebuilt

  // The counting pass over `text`, whose lines are separated by '\n'. Rebuilds the delimiter
  // set from `delimiterText` first when DelimsChanged is set.
  void TallyPhrases(std::string_view text, std::string_view delimiterText);

  const Tally& Tally2() const { return tally2_; }
  const Tally& Tally3() const { return tally3_; }
  const Tally& Tally4() const { return tally4_; }
  const DelimiterSet& Delimiters() const { return delimiters_; }

  // The phrase window: word i (1 to 4, 4 the newest) and the phrases last built from it;
  // empty where fewer words were taken since the last reset.
  int64_t WordCount() const { return wordCount_; }
  std::string_view Words(int i) const;
  std::string Phrase2() const { return LastPhrase(2); }
  std::string Phrase3() const { return LastPhrase(3); }
  std::string Phrase4() const { return LastPhrase(4); }

  void ResetPhraseWindow();

 private:
  // Completed phrases of one length wait here until a batch is full, so that the tally
  // can fetch the memory of a whole batch at once.
  class PendingPhrases {
   public:
    explicit PendingPhrases(Tally& tally) : tally_(tally) {}
    void Add(const PhraseWords& phrase) {
      phrases_[count_] = phrase;
      if (++count_ == phrases_.size()) Flush();
    }
    void Flush() {
      tally_.TallyPhrase(phrases_.data(), count_);
      count_ = 0;
    }
    void Discard() { count_ = 0; }

   private:
    Tally& tally_;
    std::array<PhraseWords, Tally::MaxBatch> phrases_{};
    size_t count_ = 0;
  };

  void TakeWord(WordId word, char32_t endChar);
  std::string LastPhrase(int length) const;

  Collation collation_;
  Lexicon lexicon_;
  DelimiterSet delimiters_ = DelimiterSet::Default();
  std::array<WordId, 4> words_{};
  int64_t wordCount_ = 0;
  Tally tally2_{2, lexicon_, collation_};
  Tally tally3_{3, lexicon_, collation_};
  Tally tally4_{4, lexicon_, collation_};
  PendingPhrases pending2_{tally2_};
  PendingPhrases pending3_{tally3_};
  PendingPhrases pending4_{tally4_};
};
