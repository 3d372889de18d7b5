#pragma once
// The text of word processors' documents: Office Open XML (.docx) and OpenDocument (.odt).

#include <QByteArray>

#include "documents/internal/Archive.h"
#include "documents/internal/TextLines.h"

namespace documents {

// The body of word/document.xml, then the footnotes, then the endnotes. Each w:p is a line,
// w:t its text, w:tab a tab, w:br and w:cr line ends; deleted and moved-away text is left
// out, inserted text kept.
QByteArray DocxText(const ZipArchive& zip, ExpansionBound& bound);

// The body of content.xml: text:p and text:h are lines, text:s blanks, text:tab a tab,
// text:line-break a line end; a note's body is read where it stands, without its mark.
QByteArray OdtText(const ZipArchive& zip, ExpansionBound& bound);

}  // namespace documents
