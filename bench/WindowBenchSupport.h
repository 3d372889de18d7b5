#pragma once
// Timing helpers for the benchmarks that drive the main window.

#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <chrono>
#include <functional>

// How long `work` takes, in seconds.
inline double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The shortest of `runs` runs of `work`, in seconds.
inline double BestSeconds(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) best = std::min(best, Seconds(work));
  return best;
}

// Two edits that leave the text as it was but make the counts stale.
inline void TouchText(QPlainTextEdit* memo) {
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(" ");
  cursor.deletePreviousChar();
}
