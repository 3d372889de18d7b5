#include "textfile/CountedText.h"

// The document's own lines, not the wrapped display lines, so the counts do not depend on
// the window's width. Raw text keeps the no-break spaces that toPlainText() would turn into
// blanks, which are delimiters.
QString CountedLines(QString text) {
  text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
  return text;
}

QByteArray CountedUtf8(const QString& text, std::vector<size_t>* lineStarts) {
  if (lineStarts == nullptr) return CountedLines(text).toUtf8();
  if (!text.contains(QChar::LineSeparator) && !text.contains(QChar::ParagraphSeparator)) {
    QByteArray utf8 = text.toUtf8();  // CountedLines would change nothing
    lineStarts->assign(1, 0);
    for (qsizetype at = utf8.indexOf('\n'); at >= 0; at = utf8.indexOf('\n', at + 1)) {
      lineStarts->push_back(size_t(at + 1));
    }
    return utf8;
  }
  // CountedLines makes more lines out of some: convert line by line to keep their starts.
  QByteArray utf8;
  lineStarts->clear();
  for (qsizetype from = 0;;) {
    const qsizetype end = text.indexOf(u'\n', from);
    lineStarts->push_back(size_t(utf8.size()));
    utf8 += CountedLines(text.mid(from, end < 0 ? -1 : end - from)).toUtf8();
    if (end < 0) return utf8;
    utf8 += '\n';
    from = end + 1;
  }
}
