#pragma once
// Timing helpers for the benchmarks that drive the main window.

#include <QPlainTextEdit>
#include <QTextCursor>

#include "BenchTiming.h"

// Two edits that leave the text as it was but make the counts stale.
inline void TouchText(QPlainTextEdit* memo) {
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(" ");
  cursor.deletePreviousChar();
}
