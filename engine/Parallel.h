#pragma once
// The one way the program runs work on several threads at once.

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane {

// The number of CPUs this process may use at once: its affinity mask, capped by its control
// group's CPU quota; at least 1. Every default thread count comes from here.
int HardwareThreads();

// Runs work(0) to work(threads - 1), each on a thread of its own, work(0) on the caller's,
// and returns when all have ended. The first exception any of them throws is rethrown then;
// meanwhile Failed() tells the others that they may give up.
class ParallelRun {
 public:
  void Run(int threads, const std::function<void(int)>& work);
  bool Failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  void Fail();

  std::atomic<bool> failed_ = false;
  std::mutex mutex_;
  std::exception_ptr firstFailure_;
};

// ParallelRun::Run for work that needs no early warning of another thread's failure.
inline void ParallelFor(int threads, const std::function<void(int)>& work) {
  ParallelRun().Run(threads, work);
}

// Work begun on a thread of its own, to be waited for later: Wait returns once it has ended
// and rethrows its failure. Where no thread is to be had, the work is done before the
// constructor returns. Destroyed unwaited, it waits, and its failure goes with it.
class BackgroundWork {
 public:
  explicit BackgroundWork(std::function<void()> work);
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;
  ~BackgroundWork();
  void Wait();

 private:
  std::exception_ptr failure_;
  std::thread thread_;
};

// Runs `work` on a thread of its own and, on the calling thread meanwhile, `watch` every
// `interval` until the work ends; returns as soon as it ends, and rethrows its failure.
void RunWatched(const std::function<void()>& work, const std::function<void()>& watch,
                std::chrono::milliseconds interval = std::chrono::milliseconds(100));

}  // namespace quorvane
