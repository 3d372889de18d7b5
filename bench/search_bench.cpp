// Finding a listed phrase in 10 MB of prose, against counting the same text.
#include <cstdio>
#include <string>

#include "BenchTiming.h"
#include "ProseCorpus.h"
#include "engine/PhraseCounter.h"
#include "engine/PhraseSearch.h"
#include "engine/Summary.h"

using namespace quorvane;

// Times the count first, then four searches through FindPhrase, and prints each search as a
// multiple of the count. The count must come first: its tally supplies the phrase to look for, and
// the counter supplies the delimiters that the searches match with.
int main() {
  const ZipfWords words;
  const std::string text = MakeProse(words, 10u << 20, 42);
  PhraseCounter counter("");
  const double count = BestSeconds(3, [&] { counter.TallyPhrases(text, ""); });
  std::printf("10 MB of prose (%s), count: %.3f s\n\n", words.Source().c_str(), count);

  const SummaryLines byCount = BuildSummary(counter.TallyOf(4), SortOrder::DescendingCount, false);
  // Entry 0 of a descending order is the most common phrase; this needs a text with at least one
  // 4-word phrase.
  const std::string common(byCount.Phrase(0));
  struct Search {
    const char* name;
    std::string phrase;
    size_t from;
    SearchDirection direction;
  };
  const Search searches[] = {
      {"most common 4-word phrase, next from the middle", common, text.size() / 2, SearchDirection::Forward},
      {"most common 4-word phrase, previous from the start", common, 0, SearchDirection::Backward},
      {"absent phrase, forward (whole text)", "zzqx qqzx", text.size() / 2, SearchDirection::Forward},
      {"absent phrase, backward (whole text)", "zzqx qqzx", text.size() / 2, SearchDirection::Backward},
  };
  std::printf("%-52s %10s %12s\n", "search", "seconds", "of count");
  for (const Search& s : searches) {
    bool found = false;
    const double seconds = BestSeconds(3, [&] {
      found = FindPhrase(text, s.phrase, counter.Delimiters(), s.from, s.direction).has_value();
    });
    // Below 1 the search beat the count: 0.05 s against 0.5 s prints 0.10x.
    std::printf("%-52s %10.4f %11.2fx%s\n", s.name, seconds, seconds / count, found ? "" : "  (not found)");
  }
}
