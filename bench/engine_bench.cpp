// Times the counting engine against a naive phrase counter on generated English prose,
// and the "Descending count" summary of a million phrases against a plain std::sort.
// Each counting run is a child process of its own, so its peak memory is its alone. The
// engine counts on one thread here, as the naive counter does.

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "NaiveCounter.h"
#include "ProseCorpus.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"

using namespace quorvane;

namespace {

constexpr uint64_t Seed = 1729;

// The engine on one thread, as the naive counter runs; bench/parallel_bench compares threads.
struct OneThreadCounter : PhraseCounter {
  OneThreadCounter() : PhraseCounter("") { SetThreads(1); }
};

struct SizeFigures {
  double textMb;
  ChildReport engine;     // count seconds, distinct 2-, 3-, 4-word phrases
  ChildReport naive;      // count seconds, sort seconds, distinct 2-word phrases
  ChildReport firstShow;  // count + filtered Alpha summary of the 2-word tally, seconds
};

SizeFigures MeasureSize(const std::string& text) {
  SizeFigures f{text.size() / MiB, {}, {}, {}};
  f.engine = BestOfRounds([&](ChildReport& r, int) {
    OneThreadCounter counter;
    const auto start = Clock::now();
    counter.TallyPhrases(text, "");
    r.figures = {SecondsSince(start), double(counter.TallyOf(2).size()), double(counter.TallyOf(3).size()),
                 double(counter.TallyOf(4).size())};
  });
  f.naive = BestOfRounds([&](ChildReport& r, int round) {
    auto start = Clock::now();
    const std::array<NaiveTally, 3> tallies = NaiveCount(text);
    r.figures[0] = SecondsSince(start);
    r.TakePeak();
    if (round > 0) return;  // the sort once: it is not what the targets compare
    start = Clock::now();
    for (const NaiveTally& tally : tallies) NaiveByCount(tally);
    r.figures[1] = SecondsSince(start);
    r.figures[2] = double(tallies[0].size());
  });
  f.firstShow = BestOfRounds([&](ChildReport& r, int) {
    OneThreadCounter counter;
    const auto start = Clock::now();
    counter.TallyPhrases(text, "");
    BuildSummary(counter.TallyOf(2), SortOrder::Alpha, true);
    r.figures[0] = SecondsSince(start);
  });
  return f;
}

void PrintCountingHeader() {
  std::printf("\nCounting all three tallies (engine) against the naive counter (its sort apart)\n");
  std::printf("%8s %10s %10s %8s %10s | %10s %10s %8s | %10s\n", "text MB", "engine s", "naive s", "speedup",
              "naive sort", "engine MB", "naive MB", "memory", "first Show");
}

void PrintCountingRow(const SizeFigures& f) {
  std::printf("%8.0f %10.3f %10.3f %7.1fx %10.3f | %10.1f %10.1f %8.2f | %10.3f\n", f.textMb,
              f.engine.figures[0], f.naive.figures[0], f.naive.figures[0] / f.engine.figures[0],
              f.naive.figures[1], f.engine.peakMb, f.naive.peakMb, f.engine.peakMb / f.naive.peakMb,
              f.firstShow.figures[0]);
  std::fflush(stdout);
}

void PrintCountingNotes(const std::vector<SizeFigures>& sizes) {
  std::printf(
      "(best of %d runs, each in a child process; memory: peak above the text each\n"
      " child started with, and engine/naive ratio; first Show: count + filtered Alpha\n"
      " summary of the 2-word tally)\n",
      Rounds);
  for (const SizeFigures& f : sizes) {
    std::printf(
        "%4.0f MB: distinct phrases 2/3/4 words: %.0f / %.0f / %.0f (naive, no phrase "
        "breaks: %.0f 2-word)\n",
        f.textMb, f.engine.figures[1], f.engine.figures[2], f.engine.figures[3], f.naive.figures[2]);
  }
  std::printf("Targets at 10 and 100 MB: speedup at least 10x, memory ratio at most 0.50\n");
}

template <class Work>
double Timed(Work work) {
  const auto start = Clock::now();
  work();
  return SecondsSince(start);
}

// The summary of a tally of a million distinct phrases, its order built afresh after a
// count, against std::sort of the same (phrase, count) pairs. Best of three rounds.
void MeasureMillionSummary(const ZipfWords& words) {
  constexpr size_t Distinct = 1'000'000;
  const std::string text = MakeDistinctPairs(words, Distinct, Seed + 1);
  OneThreadCounter counter;
  const Tally& tally = counter.TallyOf(2);
  const auto summary = [&](SortOrder order) { return Timed([&] { BuildSummary(tally, order, false); }); };

  double sort = 1e300, descendingFirst = 1e300, descendingAgain = 1e300;
  double alphaFirst = 1e300, alphaAgain = 1e300;
  for (int round = 0; round < 3; ++round) {
    counter.TallyPhrases(text, "");
    if (tally.size() != Distinct) throw std::runtime_error("the tally is not a million phrases");
    std::vector<std::pair<std::string, int>> pairs;
    pairs.reserve(Distinct);
    for (uint32_t e = 0; e < Distinct; ++e)
      pairs.emplace_back(tally.EntryPhrase(e), int(tally.EntryCount(e)));

    sort = std::min(sort, Timed([&] { SortByCount(pairs); }));
    descendingFirst = std::min(descendingFirst, summary(SortOrder::DescendingCount));
    descendingAgain = std::min(descendingAgain, summary(SortOrder::DescendingCount));
    alphaAgain = std::min(alphaAgain, summary(SortOrder::Alpha));
    counter.TallyPhrases(text, "");
    alphaFirst = std::min(alphaFirst, summary(SortOrder::Alpha));
  }
  std::printf("\nSummary of a tally of %zu distinct 2-word phrases, filter off (%.1f MB of text)\n", Distinct,
              text.size() / MiB);
  std::printf("  std::sort of the (phrase, count) pairs by count, then bytes %8.3f s\n", sort);
  std::printf("  Descending count, first after a count (builds the order)  %8.3f s = %.2fx the sort\n",
              descendingFirst, descendingFirst / sort);
  std::printf("  Descending count, again (order kept)                      %8.3f s\n", descendingAgain);
  std::printf("  Alpha, first after a count (builds the order)             %8.3f s\n", alphaFirst);
  std::printf("  Alpha, again (order kept)                                 %8.3f s\n", alphaAgain);
  std::printf("Target: Descending count first after a count at most 3x the sort (best of 3)\n");
}

// The 2-word list of 10 MB of prose, filter on, ordered by association (log-likelihood,
// the scores made too) against "Descending count": first after a count, as the Show click
// that follows a count orders it, and again with the tally's order kept. Best of three.
void MeasureAssociationOrder(const std::string& text) {
  OneThreadCounter counter;
  const Tally& tally = counter.TallyOf(2);
  const auto ordered = [&](SortOrder order) {
    return Timed([&] { ListEntries(tally, {.order = order, .minCount = 2}); });
  };
  std::array<double, 2> byCount{1e300, 1e300}, byAssociation{1e300, 1e300};  // first, again
  for (int round = 0; round < 3; ++round) {
    for (const SortOrder order : {SortOrder::DescendingCount, SortOrder::Association}) {
      std::array<double, 2>& best = order == SortOrder::Association ? byAssociation : byCount;
      counter.TallyPhrases(text, "");
      best[0] = std::min(best[0], ordered(order));
      best[1] = std::min(best[1], ordered(order));
    }
  }
  std::printf("\nOrdering the 2-word list of %.0f MB of prose, filter on (%zu distinct phrases)\n",
              text.size() / MiB, tally.size());
  std::printf("  Descending count, first after a count                     %8.3f s\n", byCount[0]);
  std::printf("  Association (log-likelihood), first after a count         %8.3f s = %.2fx\n",
              byAssociation[0], byAssociation[0] / byCount[0]);
  std::printf("  Descending count, again (order kept)                      %8.3f s\n", byCount[1]);
  std::printf("  Association, again (order kept, scores made anew)         %8.3f s = %.2fx\n",
              byAssociation[1], byAssociation[1] / byCount[1]);
  std::printf("Target: association first after a count at most 1.5x Descending count (best of 3)\n");
}

}  // namespace

int main() {
  try {
    const ZipfWords words;
    std::printf("Vocabulary: %zu words from %s, Zipf-distributed; seed %llu\n", words.size(),
                words.Source().c_str(), static_cast<unsigned long long>(Seed));
    std::vector<SizeFigures> sizes;
    PrintCountingHeader();
    for (const size_t mb : {1, 10, 100}) {
      const std::string text = MakeProse(words, mb << 20, Seed);
      sizes.push_back(MeasureSize(text));
      PrintCountingRow(sizes.back());
    }
    PrintCountingNotes(sizes);
    MeasureMillionSummary(words);
    MeasureAssociationOrder(MakeProse(words, 10 << 20, Seed));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
