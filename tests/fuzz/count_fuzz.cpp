// Fuzzes the counting pass: the input's first line is the delimiter text, the rest the text.
// Every invariant that fails aborts, so libFuzzer keeps the input that broke it. The text is
// counted on one thread and again on several, in chunks whose size the input picks.

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "engine/internal/Lexicon.h"

using namespace quorvane;
using internal::CaselessForm;

namespace {

// Unlike assert, this still checks in builds that define NDEBUG.
void Require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "Invariant broken: %s\n", invariant);
  std::abort();
}

// The bytes of `text` less every character in `delimiters`; ill-formed UTF-8 is kept.
std::string WithoutDelimiters(std::string_view text, const DelimiterSet& delimiters) {
  std::string kept;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    int32_t c;
    // U8_NEXT moves `i` past the character, which is why the loop has no step of its own, and sets
    // `c` negative for ill-formed bytes.
    U8_NEXT(bytes, i, length, c);
    // The sign is tested first, so that a negative `c` is never cast and looked up as a character.
    if (c < 0 || !delimiters.Contains(static_cast<char32_t>(c))) kept.append(text.substr(start, i - start));
  }
  return kept;
}

// What the scanner makes of the text, worked out word by word with NextWord.
struct Scan {
  // Spelled as in the text, not folded. The transparent std::less<> lets CheckPhrases look up a
  // string_view without building a string.
  std::set<std::string, std::less<>> words;
  // Indexed by the phrase length itself, so only 2 to 4 are filled.
  int64_t occurrences[5] = {};  // phrase occurrences by length, summed over the runs
};

// Works out the expected totals without the counter's tallies, so that CheckPhrases has something
// to hold them against. `run` lives outside the line loop because a line end alone does not break
// a phrase.
Scan ScanText(std::string_view text, const DelimiterSet& delimiters) {
  Scan scan;
  int64_t run = 0;  // words since the last phrase break
  const auto closeRun = [&] {
    // A run of 5 words gives 4, 3 and 2 phrases of 2, 3 and 4 words. A run shorter than the length
    // would go negative, hence the floor of 0.
    for (int length = 2; length <= 4; ++length)
      scan.occurrences[length] += std::max<int64_t>(run - length + 1, 0);
    run = 0;
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view rest = Trim(text.substr(0, end));
    // The last line may lack a line end. Then `end` is npos, and end + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Taken before the loop, which uses up `rest`.
    const std::string expectedWords = WithoutDelimiters(rest, delimiters);
    std::string words;
    while (!rest.empty()) {
      const ScannedWord scanned = NextWord(rest, delimiters);
      // No word although characters are left: only delimiters remain on the line.
      if (scanned.word.empty()) break;
      Require(delimiters.Contains(scanned.endChar), "a word ends at a delimiter");
      words += scanned.word;
      scan.words.emplace(scanned.word);
      ++run;
      // A word ended by a blank lets the phrase go on; one ended by another delimiter closes the
      // run.
      if (scanned.endChar != U' ') closeRun();
    }
    Require(words == expectedWords, "the words of a line are all of its non-delimiter characters");
  }
  // The last run may have no break after it and would otherwise go uncounted.
  closeRun();
  return scan;
}

void CheckPhrases(const Tally& tally, const Scan& scan, const DelimiterSet& delimiters) {
  int64_t occurrences = 0;
  std::set<std::string> folded;
  for (size_t i = 0; i < tally.size(); ++i) {
    const std::string phrase = tally.Phrase(i);
    Require(tally.Count(i) >= 1, "a tallied phrase is counted at least once");
    occurrences += tally.Count(i);
    // insert gives false for a form already there, so "The cat" and "the CAT" in separate entries
    // would fail here.
    Require(folded.insert(CaselessForm(phrase)).second, "entries are distinct in their caseless form");
    int words = 0;
    // The bound is <= so that an empty phrase or a blank at the end yields an empty word and fails
    // below. "a b" takes start 0 and 2, then 4 ends the loop with 2 words.
    for (size_t start = 0; start <= phrase.size(); ++words) {
      const size_t blank = std::min(phrase.find(' ', start), phrase.size());
      const std::string_view word = std::string_view(phrase).substr(start, blank - start);
      Require(!word.empty(), "words in a phrase are joined by single blanks");
      Require(WithoutDelimiters(word, delimiters) == word, "no word holds a delimiter");
      Require(scan.words.contains(word), "every word of a phrase is a word of the text");
      start = blank + 1;
    }
    Require(words == tally.PhraseLength(), "a phrase has as many words as its tally's length");
  }
  Require(occurrences == scan.occurrences[tally.PhraseLength()],
          "each run of n words between phrase breaks gives n - 1, n - 2 and n - 3 occurrences");
}

std::vector<std::string> LinesOf(const SummaryLines& summary) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < summary.size(); ++i) lines.push_back(ShownLine(summary, i));
  return lines;
}

void CheckSummaries(const Tally& tally) {
  const auto line = [&](size_t i) { return tally.Phrase(i) + " (" + std::to_string(tally.Count(i)) + ")"; };
  std::vector<size_t> byCount(tally.size());
  std::iota(byCount.begin(), byCount.end(), 0);
  // The indices start in phrase order and the sort is stable, so equal counts stay in that order;
  // std::sort would not promise it.
  std::stable_sort(byCount.begin(), byCount.end(),
                   [&](size_t a, size_t b) { return tally.Count(a) > tally.Count(b); });
  std::vector<std::string> alpha, descending, repeated;
  for (size_t i = 0; i < tally.size(); ++i) {
    alpha.push_back(line(i));
    descending.push_back(line(byCount[i]));
    if (tally.Count(i) > 1) repeated.push_back(line(i));
  }
  Require(LinesOf(BuildSummary(tally, SortOrder::Alpha, false)) == alpha,
          "the alphabetical summary holds every entry once, in the tally's order");
  Require(LinesOf(BuildSummary(tally, SortOrder::DescendingCount, false)) == descending,
          "the descending summary holds every entry once, by count, ties in phrase order");
  Require(LinesOf(BuildSummary(tally, SortOrder::Alpha, true)) == repeated,
          "the filtered summary holds exactly the entries counted more than once");
}

// Everything a count leaves that a reader can see.
std::vector<std::string> Observed(const PhraseCounter& counter) {
  std::vector<std::string> seen;
  for (const Tally* tally : {&counter.TallyOf(2), &counter.TallyOf(3), &counter.TallyOf(4)}) {
    for (const SortOrder order : {SortOrder::Alpha, SortOrder::DescendingCount}) {
      for (const bool onlyRepeated : {false, true}) {
        for (const std::string& line : LinesOf(BuildSummary(*tally, order, onlyRepeated)))
          seen.push_back(line);
        // Marks where each listing ends, so that a line moved from one listing to the next cannot
        // go unnoticed.
        seen.emplace_back("--");
      }
    }
  }
  seen.push_back(std::to_string(counter.WordCount()));
  for (int i = 1; i <= 4; ++i) seen.emplace_back(counter.Words(i));
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t firstLineEnd = std::min(input.find('\n'), input.size());
  const std::string_view delimiterText = input.substr(0, firstLineEnd);
  // Without a line end the whole input is delimiter text. The bound keeps substr from throwing on
  // a start past the end, and the text is then empty.
  const std::string_view text = input.substr(std::min(firstLineEnd + 1, input.size()));

  PhraseCounter counter("");
  counter.SetThreads(1);
  counter.DelimsChanged = true;
  counter.TallyPhrases(text, delimiterText);

  PhraseCounter parallel("");
  parallel.SetThreads(3);
  // Gives 1 to 32 bytes, never 0: a last byte of 65 gives 1 + 65 % 32 = 2. The cast keeps a byte
  // above 127 from giving a negative remainder.
  parallel.SetChunkBytes(1 + (text.empty() ? 0 : static_cast<unsigned char>(text.back()) % 32));
  parallel.DelimsChanged = true;
  parallel.TallyPhrases(text, delimiterText);
  // Compared first, so the checks below need only look at the one-thread counter.
  Require(Observed(parallel) == Observed(counter), "counting on several threads gives the one-thread result");
  Require(counter.CountsCurrent, "a finished pass marks the counts current");
  const DelimiterSet& delimiters = counter.Delimiters();
  // ScanText and CheckPhrases both rely on this: one takes a blank as the end that keeps a run
  // going, the other splits phrases at blanks.
  Require(delimiters.Contains(U' '), "the blank is always a delimiter");

  const Scan scan = ScanText(text, delimiters);
  for (const Tally* tally : {&counter.TallyOf(2), &counter.TallyOf(3), &counter.TallyOf(4)}) {
    CheckPhrases(*tally, scan, delimiters);
    CheckSummaries(*tally);
  }
  return 0;
}
