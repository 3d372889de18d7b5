#pragma once
// Lines too long for the text pane. The pane lays out the whole of a line each time it
// changes or the cursor blinks in it, some 0.12 ms a thousand characters, so one line of
// 50 MB held the window for seconds at each keystroke. A loaded text has such lines broken
// at blanks. Line ends never end a phrase and the blanks at a line's ends are trimmed
// before it is counted, so a blank turned into a line end changes no count, and no
// position in the text either.

#include <QString>

// Lines longer than this are broken: the pane lays one out in about 2 ms. Tests shorten it.
inline qsizetype LongLineCharacters = 10000;

// Turns blanks in each line of `text` longer than `limit` into line ends, each the last blank
// before the limit, so that the pieces are at most `limit` long where blanks allow; a run of
// characters without a blank stays whole, since a break inside a word would change the
// counts. Only a run of plain blanks with characters above U+0020 on both sides is broken:
// a tab or a control character beside it would be trimmed with it, and a tab named a
// delimiter ends phrases. Returns how many blanks were turned.
qsizetype BreakLongLines(QString& text, qsizetype limit);
