// Times quorvane-count as whole processes on 100 MB of generated prose: against the engine's
// count and summary in one process, against a tr | awk | sort | uniq -c pipeline computing
// the same 2-word counts, and 8 shards run at once plus their merge against one whole count.
// Usage: count_bench [MEGABYTES]   (default 100)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "ProseCorpus.h"
#include "engine/Delimiters.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"

using namespace quorvane;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a shell command and returns its time; a failing command ends the benchmark.
double Timed(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return SecondsSince(start);
}

template <class Measure>
double BestOf(int runs, Measure measure) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, measure());
  return best;
}

// The engine's count of the three tallies and the 2-word summary, all phrases, in a child
// process of its own, as the window's first Show click makes them.
double EngineInChild(const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto start = Clock::now();
    PhraseCounter counter;
    counter.TallyPhrases(text, DefaultDelimiterText);
    const SummaryLines lines = BuildSummary(counter.TallyOf(2), SortOrder::Alpha, false);
    const double seconds = SecondsSince(start);
    const bool ok = !lines.empty() && write(fds[1], &seconds, sizeof seconds) == sizeof seconds;
    _exit(ok ? 0 : 1);  // no destructors: freeing the tallies is not part of the work
  }
  close(fds[1]);
  double seconds = -1;
  const bool got = read(fds[0], &seconds, sizeof seconds) == sizeof seconds;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || status != 0) throw std::runtime_error("the engine's child failed");
  return seconds;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

int main(int argc, char* argv[]) {
  const size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  const unsigned cores = std::thread::hardware_concurrency();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quorvane-count-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "prose.txt";
  const std::string text = MakeProse(ZipfWords(), megabytes << 20, 1729);
  std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));

  const std::string count = std::string("'") + QUORVANE_COUNT + "'";
  std::printf("quorvane-count on %zu MB of prose, %u cores, best of 2 runs each\n", megabytes, cores);

  const double program =
      BestOf(2, [&] { return Timed(count + " -n 2 --all " + Quoted(file) + " > /dev/null"); });
  const double engine = BestOf(2, [&] { return EngineInChild(text); });
  std::printf("quorvane-count -n 2 --all, whole process     %7.2f s\n", program);
  std::printf(
      "engine count + summary in one process        %7.2f s   program / engine %.2f (target at most 1.1)\n",
      engine, program / engine);

  const std::string pipeline = "LC_ALL=C tr -s '[:space:][:punct:]' '\\n' < " + Quoted(file) +
                               " | LC_ALL=C tr '[:upper:]' '[:lower:]'"
                               " | awk 'NR > 1 { print previous \" \" $0 } { previous = $0 }'"
                               " | LC_ALL=C sort | uniq -c > /dev/null";
  const double shell = BestOf(2, [&] { return Timed(pipeline); });
  std::printf(
      "tr | awk | sort | uniq -c, 2-word counts     %7.2f s   program / pipeline %.2f (target at most 0.2)\n",
      shell, program / shell);

  // One thread each, so that the shards and the whole count do the same kind of work.
  std::string shards = "(";
  for (int i = 1; i <= 8; ++i) {
    shards += count + " --threads 1 --shard " + std::to_string(i) + "/8 --partial " +
              Quoted(dir / ("shard-" + std::to_string(i) + ".part")) + " " + Quoted(file) + " & ";
  }
  shards += "wait)";
  std::string merge = count + " --merge -n 2 --all";
  for (int i = 1; i <= 8; ++i) merge += " " + Quoted(dir / ("shard-" + std::to_string(i) + ".part"));
  merge += " > /dev/null";
  const double whole =
      BestOf(2, [&] { return Timed(count + " --threads 1 -n 2 --all " + Quoted(file) + " > /dev/null"); });
  double sharded = 1e300, shardsOnly = 0, mergeOnly = 0;
  for (int run = 0; run < 2; ++run) {
    const double s = Timed(shards);
    const double m = Timed(merge);
    if (s + m < sharded) {
      sharded = s + m;
      shardsOnly = s;
      mergeOnly = m;
    }
  }
  // The same work done both ways: the partial tally of all three lengths, byte for byte
  // the same from one count and from the merge of the shards.
  const std::string wholePartial = Quoted(dir / "whole.part");
  const double wholeToPartial =
      BestOf(2, [&] { return Timed(count + " --threads 1 --partial " + wholePartial + " " + Quoted(file)); });
  std::string mergePartial = count + " --merge --partial " + Quoted(dir / "merged.part");
  for (int i = 1; i <= 8; ++i) mergePartial += " " + Quoted(dir / ("shard-" + std::to_string(i) + ".part"));
  const double shardsToPartial = shardsOnly + BestOf(2, [&] { return Timed(mergePartial); });
  Timed("cmp -s " + wholePartial + " " + Quoted(dir / "merged.part"));  // fails unless the same

  std::uintmax_t partialBytes = 0;
  for (int i = 1; i <= 8; ++i)
    partialBytes += std::filesystem::file_size(dir / ("shard-" + std::to_string(i) + ".part"));
  std::printf("one whole count, one thread                  %7.2f s\n", whole);
  std::printf(
      "8 shards at once %.2f s + merge %.2f s       %7.2f s   sharded / whole %.2f (target at most 0.5 on 8 "
      "cores)\n",
      shardsOnly, mergeOnly, sharded, sharded / whole);
  std::printf("one whole count into a partial tally          %7.2f s\n", wholeToPartial);
  std::printf("8 shards at once + merge into a partial tally %7.2f s   sharded / whole %.2f\n",
              shardsToPartial, shardsToPartial / wholeToPartial);
  std::printf("the 8 partial tallies: %.0f MB in all\n", double(partialBytes) / (1 << 20));
  std::filesystem::remove_all(dir);
  return 0;
}
