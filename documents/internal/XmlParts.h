#pragma once
// The XML parts of documents, read with QXmlStreamReader. No document type declaration is
// ever read, so no entity is fetched from outside or expanded from one that was declared.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <functional>

#include "documents/internal/TextLines.h"

namespace documents {

// Reads `xml`, the document's part `part`, calling `visit` at each token, which may read on
// (readElementText, skipCurrentElement). Progress goes from `progressFrom` to `progressTo`
// of the document. Throws DocumentError when the XML is not well-formed or declares a type.
void ReadXml(const QString& part, const QByteArray& xml, ExpansionBound& bound, double progressFrom,
             double progressTo, const std::function<void(QXmlStreamReader&)>& visit);

// Whether the reader is at the start or the end of the element `name` in namespace `uri`.
bool IsElement(const QXmlStreamReader& reader, QStringView uri, QStringView name);

}  // namespace documents
