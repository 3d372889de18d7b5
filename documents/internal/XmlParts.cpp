/*
 * Drives a QXmlStreamReader over one part and hands its tokens to the caller's visitor, turning a
 * document type or a syntax error into a DocumentError. The visitor shares the reader and may move
 * it on, so the loop continues from wherever it stopped.
 */
#include "documents/internal/XmlParts.h"

#include <algorithm>

#include "documents/DocumentText.h"

namespace documents {

namespace {

constexpr int TokensBetweenProgress = 4096;

}  // namespace

void ReadXml(const QString& part, const QByteArray& xml, ExpansionBound& bound, double progressFrom,
             double progressTo, const std::function<void(QXmlStreamReader&)>& visit) {
  QXmlStreamReader reader(xml);
  for (int tokens = 0; !reader.atEnd(); ++tokens) {
    reader.readNext();
    if (reader.tokenType() == QXmlStreamReader::DTD)
      throw Damaged(QStringLiteral("%1 declares a document type, which no document's XML does").arg(part));
    // Checked twice: a token in error is not visited, and a visitor that reads on can run into an
    // error itself.
    if (!reader.hasError()) visit(reader);
    if (reader.hasError()) {
      throw Damaged(QStringLiteral("%1 is not well-formed XML (line %2, column %3: %4)")
                        .arg(part)
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .arg(reader.errorString().chopped(reader.errorString().endsWith(u'.') ? 1 : 0)));
    }
    // Token 0 counts too, so a cancel is noticed even in a short part.
    if (tokens % TokensBetweenProgress == 0) {
      const double read = double(reader.characterOffset()) / double(std::max<qsizetype>(xml.size(), 1));
      bound.Progress(progressFrom + (progressTo - progressFrom) * read);
    }
  }
}

bool IsElement(const QXmlStreamReader& reader, QStringView uri, QStringView name) {
  return reader.name() == name && reader.namespaceUri() == uri;
}

}  // namespace documents
