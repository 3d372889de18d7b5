#pragma once
// The text of PDFs, through poppler.

#include <QByteArray>
#include <string_view>

#include "documents/internal/TextLines.h"

namespace documents {

// Each page's text lines in reading order, the pages in order. Throws DocumentError when the
// PDF is damaged, protected by a password or holds no text.
QByteArray PdfText(std::string_view pdf, ExpansionBound& bound);

}  // namespace documents
