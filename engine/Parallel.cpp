#include "engine/Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

namespace quorvane {

int HardwareThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void ParallelRun::Fail() {
  const std::lock_guard lock(mutex_);
  if (!firstFailure_) firstFailure_ = std::current_exception();
  failed_ = true;
}

void ParallelRun::Run(int threads, const std::function<void(int)>& work) {
  const auto guarded = [&](int index) {
    try {
      work(index);
    } catch (...) {
      Fail();
    }
  };
  std::vector<std::thread> started;
  try {
    started.reserve(static_cast<size_t>(threads));
    for (int index = 1; index < threads; ++index) started.emplace_back(guarded, index);
  } catch (...) {  // no thread to be had: the ones started still end before this returns
    Fail();
  }
  if (!Failed()) guarded(0);
  for (std::thread& thread : started) thread.join();
  if (firstFailure_) std::rethrow_exception(firstFailure_);
}

void RunWatched(const std::function<void()>& work, const std::function<void()>& watch,
                std::chrono::milliseconds interval) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  const auto end = [&] {
    const std::lock_guard lock(mutex);
    done = true;
    ended.notify_one();
  };
  ParallelFor(2, [&](int index) {
    if (index == 1) {
      try {
        work();
      } catch (...) {
        end();
        throw;
      }
      end();
      return;
    }
    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, interval, [&] { return done; })) {
      lock.unlock();
      watch();
      lock.lock();
    }
  });
}

}  // namespace quorvane
