#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace quorvane {

// Lets another thread follow a count and stop it.
struct CountControl {
  std::atomic<bool> cancel = false;  // set to stop the count, which then throws CountCancelled
  std::atomic<uint64_t> done = 0;    // the work done so far, in bytes of text handled
  std::atomic<uint64_t> total = 0;   // the work of the whole count, set when it starts
};

// Thrown by a count whose CountControl asked it to stop.
class CountCancelled : public std::runtime_error {
 public:
  CountCancelled() : std::runtime_error("The count was cancelled") {}
};

}  // namespace quorvane
