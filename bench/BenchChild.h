#pragma once
// Benchmark helpers: each measurement in a child process of its own, so that its peak
// memory is its alone, and the best of a few such runs on a shared machine.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "BenchTiming.h"

inline constexpr double MiB = 1024.0 * 1024.0;

inline long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long sizePages = 0;
  long residentPages = 0;
  statm >> sizePages >> residentPages;
  return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What a child reports: up to four figures of its work, the first its time, and its peak
// memory above what it started with (the parent's pages, the text among them).
struct ChildReport {
  std::array<double, 4> figures{};
  double peakMb = -1;
  long startKb = 0;
  // Takes the peak now, so that later steps of the work do not count.
  void TakePeak() { peakMb = (PeakKb() - startKb) / 1024.0; }
};

// Runs `work(report)` in a child process; the peak is taken when it returns, unless the
// work took it before.
template <class Work>
ChildReport InChild(Work work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    int exitCode = 0;
    try {
      ChildReport report;
      report.startKb = ResidentKb();
      work(report);
      if (report.peakMb < 0) report.TakePeak();
      if (write(fds[1], &report, sizeof report) != sizeof report) exitCode = 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "benchmark child failed: %s\n", e.what());
      exitCode = 1;
    }
    _exit(exitCode);  // no destructors: freeing millions of strings is not part of the work
  }
  close(fds[1]);
  ChildReport report;
  const ssize_t got = read(fds[0], &report, sizeof report);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("a benchmark child process failed");
  }
  return report;
}

// The machine is shared, so each measurement is the best of a few children: the shortest
// time and the largest peak. `work(report, round)`; figures other than the time come from
// round 0.
inline constexpr int Rounds = 3;

template <class Work>
ChildReport BestOfRounds(Work work) {
  ChildReport best;
  for (int round = 0; round < Rounds; ++round) {
    const ChildReport r = InChild([&](ChildReport& report) { work(report, round); });
    if (round == 0) {
      best = r;
    } else {
      best.figures[0] = std::min(best.figures[0], r.figures[0]);
      best.peakMb = std::max(best.peakMb, r.peakMb);
    }
  }
  return best;
}
