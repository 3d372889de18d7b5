/*
 * Decides how many threads to use and runs work on them, carrying exceptions back to the thread
 * that waits. ParallelRun records the first failure under a mutex and rethrows it after joining
 * every thread. BackgroundWork holds its failure until Wait is called. RunWatched pairs the work
 * with a periodic callback through a condition variable.
 */
#include "engine/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

// The CPUs that the quota of this process's control group allows, rounded up; 0 when it
// sets none. Reads cgroup v2's cpu.max, else v1's CFS quota and period.
int CgroupCpuLimit() {
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const size_t first = line.find(':');
    const size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    // The added commas let ",cpu," match a whole name only, so "cpuset" does not count; cgroup
    // v2's empty field becomes ",,".
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    double quota = 0;
    double period = 0;
    if (controllers == ",,") {
      std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
      std::string limit;
      if (max >> limit >> period && limit != "max") quota = std::stod(limit);
    } else if (controllers.find(",cpu,") != std::string::npos) {
      for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        std::ifstream quotaFile(mount + path + "/cpu.cfs_quota_us");
        std::ifstream periodFile(mount + path + "/cpu.cfs_period_us");
        if (quotaFile >> quota && periodFile >> period) break;
      }
    }
    // A quota of 150000 with a period of 100000 gives 2 CPUs. An unlimited group, "max" in v2 or
    // -1 in v1, fails this test.
    if (quota > 0 && period > 0) return static_cast<int>(std::ceil(quota / period));
  }
  return 0;
}

}  // namespace

int HardwareThreads() {
  cpu_set_t allowed;
  int cpus = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                 ? CPU_COUNT(&allowed)
                 : static_cast<int>(std::thread::hardware_concurrency());
  if (const int limit = CgroupCpuLimit(); limit > 0) cpus = std::min(cpus, limit);
  // hardware_concurrency may return 0 when the number is unknown.
  return std::max(1, cpus);
}

// Must be called from a catch block, where current_exception has something to hold.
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
  // The calling thread takes index 0, unless a failure is already recorded.
  if (!Failed()) guarded(0);
  for (std::thread& thread : started) thread.join();
  // Read without the mutex, since every other thread has been joined.
  if (firstFailure_) std::rethrow_exception(firstFailure_);
}

BackgroundWork::BackgroundWork(std::function<void()> work) {
  const auto guarded = [this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      failure_ = std::current_exception();
    }
  };
  try {
    thread_ = std::thread(guarded);
  } catch (const std::system_error&) {
    // Without a thread the work runs here, before the constructor returns; its failure still waits
    // for Wait.
    guarded();
  }
}

BackgroundWork::~BackgroundWork() {
  // The work uses this object, so it must end first. A failure nobody waited for is dropped.
  if (thread_.joinable()) thread_.join();
}

void BackgroundWork::Wait() {
  if (thread_.joinable()) thread_.join();
  // Clears the failure, so a second Wait returns normally.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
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
        // The watching side must be told of a failure too, or it would loop forever.
        end();
        throw;
      }
      end();
      return;
    }
    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, interval, [&] { return done; })) {
      // Unlocked while watching, so that the work can report its end meanwhile; the predicate then
      // sees `done` even if the notification came during the callback.
      lock.unlock();
      watch();
      lock.lock();
    }
  });
}

}  // namespace quorvane
