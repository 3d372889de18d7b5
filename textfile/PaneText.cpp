#include "textfile/PaneText.h"

// The document's own lines, not the wrapped display lines, so the counts do not depend on
// the window's width. Raw text keeps the no-break spaces that toPlainText() would turn into
// blanks, which are delimiters.
QString PaneLines(QString rawText) {
  rawText.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
  return rawText;
}
