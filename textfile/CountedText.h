#pragma once
// The text the engine counts, of a loaded file or of the text pane: the same lines either
// way, so that quorvane-count counts a file as the window counts it once loaded.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <vector>

// `text` (decoded lines, or the pane's raw text, QTextDocument::toRawText) as the lines the
// engine counts, separated by '\n'. Its positions stay the text's, one for one, so that they
// are still the pane's cursor positions.
QString CountedLines(QString text);

// CountedLines of `text` in UTF-8. With `lineStarts`, where each of the lines of `text`, as
// '\n' separates them, starts in it.
QByteArray CountedUtf8(const QString& text, std::vector<size_t>* lineStarts = nullptr);
