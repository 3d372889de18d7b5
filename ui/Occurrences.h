#pragma once

#include <QString>
#include <vector>

namespace quorvane {
class DelimiterSet;
}

// An occurrence of a phrase in the text pane: its first and past-its-last document positions.
struct Occurrence {
  int begin = 0;
  int end = 0;
};

// Every occurrence of `phrase` in `text`, the pane's lines, in text order, found exactly as
// the count with `delimiters` counted them, in one pass over the text.
std::vector<Occurrence> FindOccurrences(const QString& text, const QString& phrase,
                                        const quorvane::DelimiterSet& delimiters);
