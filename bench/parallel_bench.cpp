// Times the count on every core against the count on one thread, on generated English
// prose: the three tallies, and what the first Show click costs in the engine (the count and
// the filtered "Alpha" summary of the 2-word tally), with the peak memory of each.

#include <cstdio>
#include <stdexcept>
#include <string>

#include "BenchChild.h"
#include "ProseCorpus.h"
#include "engine/Parallel.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"

using namespace quorvane;

namespace {

constexpr uint64_t Seed = 1729;

// Seconds of the count, then of the count and the summary; distinct 2-word phrases.
ChildReport Measure(const std::string& text, int threads) {
  return BestOfRounds([&](ChildReport& r, int) {
    PhraseCounter counter("");
    counter.SetThreads(threads);
    auto start = Clock::now();
    counter.TallyPhrases(text, "");
    r.figures[0] = SecondsSince(start);
    r.TakePeak();
    // The first Show click in a fresh child: counting again reuses no order.
    counter.CountsCurrent = false;
    start = Clock::now();
    counter.TallyPhrases(text, "");
    BuildSummary(counter.TallyOf(2), SortOrder::Alpha, true);
    r.figures[1] = SecondsSince(start);
    r.figures[2] = double(counter.TallyOf(2).size());
  });
}

}  // namespace

int main() {
  try {
    const ZipfWords words;
    const int cores = HardwareThreads();
    std::printf("Hardware threads: %d; best of %d runs, each in a child process\n", cores, Rounds);
    std::printf("%8s %8s | %10s %8s %10s %8s | %10s %8s\n", "text MB", "threads", "count s", "ratio",
                "peak MB", "ratio", "first Show", "ratio");
    for (const size_t mb : {10, 100}) {
      const std::string text = MakeProse(words, mb << 20, Seed);
      const ChildReport one = Measure(text, 1);
      for (const int threads : {1, 2, cores}) {
        const ChildReport r = threads == 1 ? one : Measure(text, threads);
        if (r.figures[2] != one.figures[2]) throw std::runtime_error("the counts differ");
        std::printf("%8.0f %8d | %10.3f %8.2f %10.1f %8.2f | %10.3f %8.2f\n", text.size() / MiB, threads,
                    r.figures[0], r.figures[0] / one.figures[0], r.peakMb, r.peakMb / one.peakMb,
                    r.figures[1], r.figures[1] / one.figures[1]);
        std::fflush(stdout);
      }
    }
    std::printf(
        "Ratios against one thread. Targets with every thread: count at most 0.3 on 8 cores or\n"
        "more (0.65 on 2), peak memory of the 100 MB count at most 1.2.\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "parallel_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
