#pragma once
// The counting engine. Data flows one way:
//   text lines + delimiter text -> PhraseCounter::TallyPhrases -> the tallies of 2, 3 and 4
//     words, read through TallyOf (Tally.h); beneath it CountPhrases with a DelimiterSet,
//     or BeginCount/CountLines/EndCount for a text in parts, or CountPhrasesAt with the
//     first-met positions, as quorvane-count counts shards and the segments of a count
//   Tally -> BuildSummary (Summary.h) -> the window's list: each line its phrase, its count
//     and its tally entry
//   list lines + typed words -> FilterSummary (ListFilter.h) -> the lines kept
//   a tally, list lines or merged partials -> ListWriter.h (formats: ListFormats.h) -> text,
//     CSV, TSV or JSON-lines bytes into a ByteSink
//   Tally + first-met positions -> PartialWriter (PartialTally.h) -> a partial tally;
//     PartialReaders -> MergeSections -> the same entries as one count of all their parts
//   text + phrase -> FindAllOccurrences (PhraseSearch.h) -> where it was counted
// Within a pass, NextWord (Delimiters.h) takes each word off a line, the lexicon gives it an
// id, the last four ids form the phrase window, and each completed phrase is counted. A large
// text is counted on every core (internal/ParallelCount.h), with the same result.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/Collation.h"
#include "engine/CountControl.h"
#include "engine/Delimiters.h"
#include "engine/Tally.h"

namespace quorvane {

namespace internal {
struct FirstMetCount;
}

// The counting state of the main window: the delimiter set, the phrase window and the
// three tallies, with the two flags that decide when to count again.
class PhraseCounter {
 public:
  // Orders phrases by the collation of `locale` (an ICU id; empty is the root collation).
  explicit PhraseCounter(const std::string& locale = Collation::UserLocale());
  ~PhraseCounter();
  PhraseCounter(const PhraseCounter&) = delete;
  PhraseCounter& operator=(const PhraseCounter&) = delete;

  // Trades the delimiter set, the phrase window, the tallies and the two flags with `other`,
  // so that a count can fill another counter and replace these tallies only once it has ended.
  // The threads and the chunk size stay.
  void Swap(PhraseCounter& other) noexcept;

  bool CountsCurrent = false;  // the tallies were counted from the current text
  bool DelimsChanged = false;  // the delimiter text changed since the set was last rebuilt

  // How many threads count and order; 1 counts on the calling thread alone. Every number of
  // threads gives the same tallies. HardwareThreads() unless set.
  void SetThreads(int threads) { threads_ = threads; }
  int Threads() const { return threads_; }
  // The text is cut at line ends into chunks of about this many bytes for the threads; 0,
  // the default, picks a size from the text's size and the threads. A text of one chunk is
  // counted on the calling thread.
  void SetChunkBytes(size_t bytes) { chunkBytes_ = bytes; }

  // The counting pass over `text`, whose lines are separated by '\n'. Rebuilds the delimiter
  // set from `delimiterText` first when DelimsChanged is set. `control`, when given, reports
  // the progress and can cancel the pass, which then throws CountCancelled. A pass that
  // throws leaves CountsCurrent false, and the delimiter set and DelimsChanged as they were.
  void TallyPhrases(std::string_view text, std::string_view delimiterText, CountControl* control = nullptr);

  // About the most memory a pass over `textBytes` bytes takes, with the order of a tally:
  // some 16 bytes a byte of prose, up to 39 for a text of nothing but distinct words.
  static uint64_t PeakMemory(size_t textBytes) { return 40 * uint64_t{textBytes}; }

  // The counting pass over `texts`, one after another with no phrase spanning two (as files
  // counted as one text), with `delimiters`, leaving the flags alone; on Threads() threads,
  // with `control` as in TallyPhrases; with `onlyLength` as in BeginCount.
  void CountPhrases(std::span<const std::string_view> texts, const DelimiterSet& delimiters,
                    CountControl* control = nullptr, int onlyLength = 0);
  // The same pass, each new entry recording the position of its first word (Tally::FirstMet),
  // text i starting at `positions[i]`; `readOn`, the text right after the last one, only
  // completes the phrases begun before it, as FinishPhrases does. On Threads() threads too,
  // with the same result.
  void CountPhrasesAt(std::span<const std::string_view> texts, std::span<const uint64_t> positions,
                      std::string_view readOn, const DelimiterSet& delimiters,
                      CountControl* control = nullptr, int onlyLength = 0);

  // The same pass in steps, for a text that comes in parts (files, blocks of lines).
  // BeginCount empties the tallies and has the orders built on Threads() threads; with
  // `recordFirstMet` each new entry records the position of its first word (Tally::FirstMet).
  // Each CountLines counts whole lines, the phrase window running on from the lines before;
  // `position` is that of their first byte. ResetPhraseWindow between texts that no phrase
  // may span. EndCount completes the tallies. With `onlyLength` (1 to 4) only that tally
  // is filled, the others stay empty.
  void BeginCount(const DelimiterSet& delimiters, bool recordFirstMet = false, int onlyLength = 0);
  // `control`, when given, can cancel it (CountCancelled) and hears how many bytes of `lines`
  // are counted.
  void CountLines(std::string_view lines, uint64_t position = 0, CountControl* control = nullptr);
  // Takes at most three more words from `lines` only to complete the phrases whose first
  // word was counted before: no phrase that starts in `lines` is counted. True once none is
  // left to complete (three words taken, a phrase break, or an empty window).
  bool FinishPhrases(std::string_view lines, uint64_t position = 0);
  // Whether `lines` hold all that FinishPhrases can take from them: three words, or a word
  // that breaks the phrase.
  static bool CompletesPhrases(std::string_view lines, const DelimiterSet& delimiters);
  void EndCount();

  // The tally of the phrases of `length` words: 2, 3 or 4; 1 is the tally of single words.
  const Tally& TallyOf(int length) const;
  // How many words the last count took: the sum of the word tally's counts, also when the
  // count filled another tally only.
  int64_t WordsCounted() const;
  const Tally& Tally2() const { return TallyOf(2); }
  const Tally& Tally3() const { return TallyOf(3); }
  const Tally& Tally4() const { return TallyOf(4); }
  const DelimiterSet& Delimiters() const;

  // The phrase window: word i (1 to 4, 4 the newest) and the phrases last built from it;
  // empty where fewer words were taken since the last reset.
  int64_t WordCount() const;
  std::string_view Words(int i) const;
  std::string Phrase2() const { return LastPhrase(2); }
  std::string Phrase3() const { return LastPhrase(3); }
  std::string Phrase4() const { return LastPhrase(4); }

  void ResetPhraseWindow();

 private:
  struct State;

  std::string LastPhrase(int length) const;
  void Count(std::span<const std::string_view> texts, const DelimiterSet& delimiters, CountControl* control,
             int onlyLength, const internal::FirstMetCount* firstMet);

  int threads_;
  size_t chunkBytes_ = 0;
  std::unique_ptr<State> state_;
};

}  // namespace quorvane
