#pragma once
// The text of web pages, parsed by gumbo as a browser parses them.

#include <QByteArray>
#include <string_view>

#include "documents/internal/TextLines.h"

namespace documents {

// How deep a page's elements may nest: the parser's time grows with the square of it.
constexpr int MaxHtmlNesting = 4096;

// Adds the text of the page `html` to `lines`. Block elements (p, div, h1-h6, li, td, ...)
// end lines, as br does; the text of pre keeps its blanks and lines, elsewhere blanks
// flow. script, style, template and head are left out. The encoding is the byte-order
// mark's, else the one that a meta element names, else a text file's. Throws DocumentError
// when the page nests its elements too deep.
void AddHtmlText(std::string_view html, TextLines& lines, ExpansionBound& bound);

}  // namespace documents
