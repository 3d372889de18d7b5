#include "ui/LongLines.h"

namespace {

// Where the pane's document ends a line: insertText makes both a block end.
bool EndsLine(QChar c) { return c == u'\n' || c == QChar::ParagraphSeparator; }

}  // namespace

qsizetype BreakLongLines(QString& text, qsizetype limit) {
  const qsizetype size = text.size();
  QChar* chars = nullptr;  // the text is copied only when a line is broken
  qsizetype breaks = 0;
  qsizetype lineStart = 0;
  qsizetype blank = -1;  // the last blank of the line that may become its end
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (EndsLine(c)) {
      lineStart = i + 1;
      blank = -1;
      continue;
    }
    if (c > u' ' && i > lineStart && text.at(i - 1) == u' ') {
      qsizetype runStart = i - 1;
      while (runStart > lineStart && text.at(runStart - 1) == u' ') --runStart;
      if (runStart > lineStart && text.at(runStart - 1) > u' ') blank = i - 1;
    }
    if (i - lineStart >= limit && blank >= 0) {
      if (chars == nullptr) chars = text.data();
      chars[blank] = u'\n';
      ++breaks;
      lineStart = blank + 1;
      blank = -1;
    }
  }
  return breaks;
}
