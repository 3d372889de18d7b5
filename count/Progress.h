#pragma once
// A one-line display of quorvane-count's work on standard error, once it has taken a second.
// A terminal that cannot clear a line (TERM=dumb) gets none.

#include <chrono>
#include <string>

#include "engine/ByteStream.h"

class Progress {
 public:
  explicit Progress(bool enabled);
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Clears the line before output goes to the same terminal; none is shown after it.
  void BeforeOutput();
  // `sink`, with the line cleared before its first block.
  quorvane::ByteSink Before(quorvane::ByteSink sink);
  // Shows how far a phase has got, at most ten times a second.
  void Show(const std::string& what) { Display(what, false); }
  // Shows that a new phase begins.
  void Phase(const std::string& what) { Display(what, true); }

 private:
  using Clock = std::chrono::steady_clock;
  void Display(const std::string& what, bool always);
  void Clear();

  bool enabled_;
  bool sharesTerminal_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_{};
};
