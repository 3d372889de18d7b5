#pragma once
// Timing for the benchmarks: how long a piece of work takes, and the best of a few runs,
// since the machine they run on is shared.

#include <algorithm>
#include <chrono>
#include <functional>

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// How long `work` takes, in seconds.
inline double Seconds(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return SecondsSince(start);
}

// The shortest of `runs` runs of `work`, in seconds.
inline double BestSeconds(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) best = std::min(best, Seconds(work));
  return best;
}
