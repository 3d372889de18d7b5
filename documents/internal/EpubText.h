#pragma once
// The text of EPUB books (versions 2 and 3).

#include <QByteArray>

#include "documents/internal/Archive.h"
#include "documents/internal/TextLines.h"

namespace documents {

// The XHTML files of the package's spine, in its order, each read as a web page.
QByteArray EpubText(const ZipArchive& zip, ExpansionBound& bound);

}  // namespace documents
