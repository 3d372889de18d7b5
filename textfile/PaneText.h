#pragma once

#include <QString>

// The text pane's raw text (QTextDocument::toRawText) as the lines the engine counts,
// separated by '\n'. Its positions stay the document's cursor positions, one for one.
QString PaneLines(QString rawText);
