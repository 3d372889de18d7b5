/*
 * Counts the single words and the phrases of two to four words of a text into four tallies, in one
 * call or in steps. A pass begins at BeginCount, which empties the last result; CountLines then
 * turns words into ids, counts each id and slides it through the phrase window, whose completed
 * phrases wait in pending buffers. EndCount flushes those buffers and turns the counts by spelling
 * into the word tally, so the tallies are complete only after it. TallyPhrases, CountPhrases and
 * CountPhrasesAt run these steps through Count, which hands a text of more than one chunk to
 * CountInParallel when there are several threads.
 */
#include "engine/PhraseCounter.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "engine/Parallel.h"
#include "engine/internal/Lexicon.h"
#include "engine/internal/ParallelCount.h"
#include "engine/internal/PhraseWindow.h"
#include "engine/internal/Tally.h"
#include "engine/internal/WordBatches.h"

namespace quorvane {

using internal::PendingPhrases;
using internal::PhraseWords;
using internal::WordId;

// All that a pass fills. It holds pointers to its own members, so it stays at one address, and
// Swap trades the owning pointers instead.
struct PhraseCounter::State {
  explicit State(const std::string& locale) : collation(locale) {}

  // Moves `word` into the window and counts the phrases it completes of `shortest` words
  // and more. A phrase's first-met position is that of its first word.
  void TakeWord(WordId word, char32_t endChar, uint64_t position, int shortest = 2) {
    // Shifted in step with the window, the newest word last: a phrase of 2 words begins at
    // positions[2], one of 4 at positions[0].
    if (recordFirstMet) positions = {positions[1], positions[2], positions[3], position};
    window.Take(word, IsPhraseBreak(endChar), [&](int length, const PhraseWords& phrase) {
      if (length >= shortest && counted[length]) pending[length - 2].Add(phrase, positions[4 - length]);
    });
  }

  // Counts `word` by its spelling; its folded form is looked up once a spelling, at the end.
  void CountWord(WordId word, uint64_t position) {
    // Ids index the array directly. It at least doubles, so growing stays cheap over many new
    // words: with 4 slots, id 5 makes 8. The first-met array grows to the same size, as
    // FinishWords reads both by the same id.
    if (word >= wordCounts.size()) {
      wordCounts.resize(std::max<size_t>(2 * wordCounts.size(), word + 1));
      if (recordFirstMet) wordFirstMet.resize(wordCounts.size());
    }
    if (recordFirstMet && wordCounts[word] == 0) wordFirstMet[word] = position;
    ++wordCounts[word];
  }

  // Makes the word tally and the total from the counts by spelling, which it empties. A
  // folded word was first met as its first spelling, the one with the lowest id.
  void FinishWords() {
    std::vector<int64_t> byFolded(lexicon.FoldedCount());
    std::vector<uint64_t> firstMetByFolded(recordFirstMet ? byFolded.size() : 0);
    wordsCounted = 0;
    for (WordId word = 0; word < wordCounts.size(); ++word) {
      // A zero is spare room from the doubling, or a word that FinishPhrases only read on.
      // Skipping it keeps Folded from being asked about an id that was never given out.
      if (wordCounts[word] == 0) continue;
      const uint32_t folded = lexicon.Folded(word);
      // Ids are walked upwards, so a sum still at zero marks the lowest-id spelling. If "The" has
      // id 0 and "the" id 7 and both fold alike, the position kept is that of "The", while the
      // counts of both are added.
      if (recordFirstMet && byFolded[folded] == 0) firstMetByFolded[folded] = wordFirstMet[word];
      byFolded[folded] += wordCounts[word];
      wordsCounted += wordCounts[word];
    }
    // wordsCounted is set above in any case, so WordsCounted also holds for a pass that fills
    // another tally only.
    if (counted[1]) tally1.AdoptWordCounts(byFolded, firstMetByFolded);
    wordCounts = {};
    wordFirstMet = {};
  }

  // Members are built in the order they are declared: the collation and the lexicon must stay
  // above the tallies that take them, and the tallies above the pending buffers.
  Collation collation;
  internal::Lexicon lexicon;
  DelimiterSet delimiters = DelimiterSet::Default();
  internal::PhraseWindow window;
  std::array<uint64_t, 4> positions{};  // of the window's words, while first-met is recorded
  bool recordFirstMet = false;
  // Indexed by the length itself, so slot 0 is unused.
  std::array<bool, 5> counted{};       // by phrase length, which tallies the count fills
  std::vector<int64_t> wordCounts;     // by WordId, until the word tally is made
  std::vector<uint64_t> wordFirstMet;  // by WordId, while first-met is recorded
  int64_t wordsCounted = 0;
  int wordsReadOn = 0;  // words FinishPhrases took since the last CountLines
  internal::Tally tally1{1, lexicon, collation};
  internal::Tally tally2{2, lexicon, collation};
  internal::Tally tally3{3, lexicon, collation};
  internal::Tally tally4{4, lexicon, collation};
  std::array<internal::Tally*, 4> tallies{&tally1, &tally2, &tally3, &tally4};  // by length, from 1
  std::array<PendingPhrases, 3> pending{PendingPhrases(tally2), PendingPhrases(tally3),
                                        PendingPhrases(tally4)};
};

PhraseCounter::PhraseCounter(const std::string& locale)
    : threads_(HardwareThreads()), state_(std::make_unique<State>(locale)) {}

// Defined here, where State is complete; the unique_ptr in the header could not delete it there.
PhraseCounter::~PhraseCounter() = default;

void PhraseCounter::Swap(PhraseCounter& other) noexcept {
  // Only pointers change hands, so a Tally reference taken before the swap stays valid but now
  // belongs to the other counter.
  std::swap(state_, other.state_);
  std::swap(CountsCurrent, other.CountsCurrent);
  std::swap(DelimsChanged, other.DelimsChanged);
}

void PhraseCounter::ResetPhraseWindow() { state_->window.Reset(); }

const Tally& PhraseCounter::TallyOf(int length) const {
  if (length < 1 || length > 4) throw std::out_of_range("Phrases are of 1, 2, 3 or 4 words");
  return *state_->tallies[length - 1];
}

const DelimiterSet& PhraseCounter::Delimiters() const { return state_->delimiters; }

void PhraseCounter::TallyPhrases(std::string_view text, std::string_view delimiterText,
                                 CountControl* control) {
  CountsCurrent = false;  // stays false if the pass fails half-way
  // BeginCount overwrites the set before any word is counted, so a copy is needed to put it back
  // when the pass throws.
  const DelimiterSet previous = state_->delimiters;
  try {
    CountPhrases({&text, 1}, DelimsChanged ? RebuildDelimiters(delimiterText) : state_->delimiters, control);
  } catch (...) {
    state_->delimiters = previous;
    throw;
  }
  // Cleared only after success, so that the pass after a cancelled one rebuilds the set again.
  DelimsChanged = false;
  CountsCurrent = true;
}

void PhraseCounter::CountPhrases(std::span<const std::string_view> texts, const DelimiterSet& delimiters,
                                 CountControl* control, int onlyLength) {
  Count(texts, delimiters, control, onlyLength, nullptr);
}

void PhraseCounter::CountPhrasesAt(std::span<const std::string_view> texts,
                                   std::span<const uint64_t> positions, std::string_view readOn,
                                   const DelimiterSet& delimiters, CountControl* control, int onlyLength) {
  if (positions.size() != texts.size()) throw std::invalid_argument("A position is needed for each text");
  // Points at the vector in State, which CountInParallel can thus fill for FinishWords to read.
  // BeginCount empties that vector but does not move it.
  const internal::FirstMetCount firstMet{positions, readOn, &state_->wordFirstMet};
  Count(texts, delimiters, control, onlyLength, &firstMet);
}

void PhraseCounter::Count(std::span<const std::string_view> texts, const DelimiterSet& delimiters,
                          CountControl* control, int onlyLength, const internal::FirstMetCount* firstMet) {
  BeginCount(delimiters, firstMet != nullptr, onlyLength);
  size_t textBytes = 0;
  for (const std::string_view text : texts) textBytes += text.size();
  // Two chunks a thread, so that a thread that finishes early finds more to do.
  constexpr size_t MinChunkBytes = size_t{64} << 10;
  // For 16 MiB on 8 threads this gives 16777216 / 16 + 1 = 1048577 bytes. For 100000 bytes it
  // would give 6251, so the minimum of 65536 applies, and the text still exceeds one chunk. A size
  // set by SetChunkBytes is taken as it is, even below the minimum.
  const size_t perChunk =
      chunkBytes_ > 0
          ? chunkBytes_
          : std::max(MinChunkBytes, textBytes / (2 * static_cast<size_t>(std::max(threads_, 1))) + 1);
  if (control != nullptr) control->done = 0;
  if (threads_ > 1 && textBytes > perChunk) {
    State& s = *state_;
    CountInParallel(texts, s.delimiters, threads_, perChunk, onlyLength, control, s.lexicon, s.wordCounts,
                    s.tally2, s.tally3, s.tally4, s.window, firstMet);
    // The pending buffers took no part here, so the word counts are all that is left to finish,
    // without EndCount.
    s.FinishWords();
    return;
  }
  if (control != nullptr) control->total = textBytes;
  uint64_t position = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    // An empty text leaves the window as it was, so Words and LastPhrase still show the end of the
    // last text that had any bytes. The next non-empty text resets it, so no phrase spans the gap.
    if (i > 0 && !texts[i].empty()) ResetPhraseWindow();
    CountLines(texts[i], firstMet != nullptr ? firstMet->positions[i] : position, control);
    position += texts[i].size();
  }
  // An empty last text has no phrase to complete.
  if (firstMet != nullptr && !texts.empty() && !texts.back().empty()) FinishPhrases(firstMet->readOn);
  EndCount();
}

void PhraseCounter::BeginCount(const DelimiterSet& delimiters, bool recordFirstMet, int onlyLength) {
  State& s = *state_;
  for (internal::Tally* tally : s.tallies) tally->Clear();
  s.lexicon.Clear();
  // The window holds ids of the lexicon just emptied, so it must be emptied with it.
  ResetPhraseWindow();
  if (&delimiters != &s.delimiters) s.delimiters = delimiters;
  s.recordFirstMet = recordFirstMet;
  for (int length = 1; length <= 4; ++length) s.counted[length] = onlyLength == 0 || onlyLength == length;
  s.wordCounts = {};
  s.wordFirstMet = {};
  s.wordsCounted = 0;
  for (internal::Tally* tally : s.tallies) {
    tally->RecordFirstMet(recordFirstMet);
    tally->SetOrderThreads(std::max(threads_, 1));
  }
  for (PendingPhrases& pending : s.pending) pending.Discard();  // left by a failed pass
}

void PhraseCounter::CountLines(std::string_view lines, uint64_t position, CountControl* control) {
  State& s = *state_;
  // Gives FinishPhrases a fresh allowance of three words, which it may spend over several calls.
  s.wordsReadOn = 0;
  internal::InternWordBatches(lines, s.delimiters, s.lexicon, [&](auto scanned, auto ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
      // The scanned words are views into `lines`, so the pointer difference is the word's byte
      // offset.
      const uint64_t at = position + uint64_t(scanned[i].word.data() - lines.data());
      s.CountWord(ids[i], at);
      s.TakeWord(ids[i], scanned[i].endChar, at);
    }
    if (control != nullptr) {
      // Checked once a batch, after its words are counted. A cancelled pass thus leaves partial
      // counts, which the next BeginCount clears.
      if (control->cancel.load(std::memory_order_relaxed)) throw CountCancelled();
      control->done.store(static_cast<uint64_t>(scanned.back().word.data() - lines.data()),
                          std::memory_order_relaxed);
    }
  });
  if (control != nullptr) control->done = lines.size();
}

// The k-th word read on completes only the phrases of more than k words, those that
// start before it.
bool PhraseCounter::FinishPhrases(std::string_view lines, uint64_t position) {
  State& s = *state_;
  WordStream stream(lines, s.delimiters);
  ScannedWord scanned;
  // With "a b c" counted and "d e f" read on, "d" completes "c d", "b c d" and "a b c d"; "e"
  // completes "b c d e" and "c d e" but not "d e"; "f" completes only "c d e f".
  while (s.window.count > 0 && s.wordsReadOn < 3 && stream.Next(scanned)) {
    ++s.wordsReadOn;
    WordId id;
    // The word needs an id to enter the window but is not passed to CountWord, so it adds nothing
    // to the word tally.
    s.lexicon.InternBatch(&scanned.word, 1, &id);
    s.TakeWord(id, scanned.endChar, position + uint64_t(scanned.word.data() - lines.data()),
               s.wordsReadOn + 1);
  }
  return s.window.count == 0 || s.wordsReadOn == 3;
}

bool PhraseCounter::CompletesPhrases(std::string_view lines, const DelimiterSet& delimiters) {
  WordStream stream(lines, delimiters);
  ScannedWord scanned;
  for (int words = 1; stream.Next(scanned); ++words) {
    if (words == 3 || IsPhraseBreak(scanned.endChar)) return true;
  }
  // The lines ran out after at most two words with no break, so a caller needs more text before
  // FinishPhrases can end.
  return false;
}

void PhraseCounter::EndCount() {
  // Phrases still waiting in the buffers would otherwise be missing from the tallies.
  for (PendingPhrases& pending : state_->pending) pending.Flush();
  state_->FinishWords();
}

int64_t PhraseCounter::WordsCounted() const { return state_->wordsCounted; }

// The count of the window, not of the pass, which WordsCounted gives.
int64_t PhraseCounter::WordCount() const { return state_->window.count; }

std::string_view PhraseCounter::Words(int i) const {
  const State& s = *state_;
  // Words fill the window from the newest end: with 2 taken, 5 - 2 = 3, so only words 3 and 4
  // exist.
  if (i < 1 || i > 4 || i < 5 - s.window.count) return {};  // outside the window, or not taken yet
  return s.lexicon.Text(s.window.words[i - 1]);
}

std::string PhraseCounter::LastPhrase(int length) const {
  if (state_->window.count < length) return {};
  std::string phrase;
  // The newest word is number 4, so a phrase of 3 words joins words 2, 3 and 4.
  for (int i = 5 - length; i <= 4; ++i) {
    if (!phrase.empty()) phrase += ' ';
    phrase += Words(i);
  }
  return phrase;
}

}  // namespace quorvane
