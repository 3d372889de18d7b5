/*
 * Draws a status line on standard error by overwriting it in place, and stops for good once output
 * reaches the same terminal. shown_ records whether a line is there to erase.
 */
#include "count/Progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdio>

namespace {

// Whether standard output and standard error are the same terminal, where the first line
// of output would run on from the progress line.
bool OutputSharesTerminal() {
  struct stat out {
  }, err{};
  return isatty(STDOUT_FILENO) == 1 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         ::fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

}  // namespace

Progress::Progress(bool enabled)
    : enabled_(enabled && qgetenv("TERM") != "dumb"),
      sharesTerminal_(enabled_ && OutputSharesTerminal()),
      start_(Clock::now()) {}

void Progress::BeforeOutput() {
  if (!sharesTerminal_) return;
  Clear();
  enabled_ = false;
}

// The returned sink keeps this object's address, so the Progress must outlive it.
quorvane::ByteSink Progress::Before(quorvane::ByteSink sink) {
  return [this, sink = std::move(sink)](std::string_view bytes) {
    BeforeOutput();
    sink(bytes);
  };
}

void Progress::Display(const std::string& what, bool always) {
  if (!enabled_) return;
  const auto now = Clock::now();
  // The first second silences phases too; after it, a Show 50 ms after the last drawing is
  // dropped, while a Phase is drawn.
  if (now - start_ < std::chrono::seconds(1) || (!always && now - last_ < std::chrono::milliseconds(100)))
    return;
  last_ = now;
  shown_ = true;
  std::fprintf(stderr, "\rquorvane-count: %s\033[K", what.c_str());
  std::fflush(stderr);
}

void Progress::Clear() {
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}
