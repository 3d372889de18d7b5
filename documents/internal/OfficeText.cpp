/*
 * Reads the XML of word processors' documents as a stream and turns it into lines. Both readers
 * fetch their parts from the zip, demand the main one, and let ReadXml hand the parser's tokens to
 * a callback that drives a TextLines. The callbacks keep no tree, only counts of the elements they
 * are inside, so start and end tags must be matched exactly; elements that are skipped whole take
 * no part in those counts.
 */
#include "documents/internal/OfficeText.h"

#include <QXmlStreamReader>

#include "documents/internal/XmlParts.h"

namespace documents {

namespace {

constexpr QStringView WordTransitional = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr QStringView WordStrict = u"http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr QStringView Compatibility = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr QStringView OdfOffice = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr QStringView OdfText = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr QStringView OdfSvg = u"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";

// Documents are written in either namespace, with the same element names, so both are accepted
// everywhere.
bool InWord(const QXmlStreamReader& reader) {
  return reader.namespaceUri() == WordTransitional || reader.namespaceUri() == WordStrict;
}

// Notes that only draw the line above the notes of a page.
bool IsSeparatorNote(const QXmlStreamReader& reader) {
  // The attribute is looked up in the element's own namespace, which serves both variants. A
  // w:body has no such type and so is never taken for a separator.
  const QXmlStreamAttributes attributes = reader.attributes();
  const QStringView type = attributes.value(reader.namespaceUri().toString(), QLatin1StringView("type"));
  return type == u"separator" || type == u"continuationSeparator" || type == u"continuationNotice";
}

// Reads the paragraphs inside each `container` element (w:body, w:footnote, w:endnote) of a
// WordprocessingML part.
void ReadWordPart(const QString& part, const QByteArray& xml, QStringView container, TextLines& lines,
                  ExpansionBound& bound, double progressFrom, double progressTo) {
  // Open containers; outside them nothing is added.
  int inside = 0;
  ReadXml(part, xml, bound, progressFrom, progressTo, [&](QXmlStreamReader& reader) {
    const QStringView name = reader.name();
    if (reader.isStartElement()) {
      // Has to come before the InWord test, as this element belongs to another namespace.
      if (IsElement(reader, Compatibility, u"Fallback")) {
        reader.skipCurrentElement();  // the same content again, for older readers
        return;
      }
      if (!InWord(reader)) return;
      if (name == container) {
        if (IsSeparatorNote(reader)) {
          // The skip consumes the note's end tag too, so `inside` must not be raised for it.
          reader.skipCurrentElement();
        } else {
          ++inside;
        }
      } else if (inside == 0) {
        return;
      } else if (name == u"p") {
        lines.BeginParagraph();
      } else if (name == u"t") {
        // Only w:t yields characters, so field codes and the whitespace between tags stay out.
        // Add, unlike AddFlowing, keeps runs of blanks.
        lines.Add(reader.readElementText(QXmlStreamReader::SkipChildElements));
      } else if (name == u"tab") {
        lines.Add(QStringView(u"\t"));
      } else if (name == u"br" || name == u"cr") {
        lines.EndLine();
      } else if (name == u"del" || name == u"moveFrom" || name == u"pPr" || name == u"rPr") {
        // Deleted and moved-away text; properties, whose tab stops are no tabs.
        reader.skipCurrentElement();
      }
    } else if (reader.isEndElement() && InWord(reader)) {
      if (name == container) {
        --inside;
      } else if (name == u"p" && inside > 0) {
        // Paragraphs can nest, as in a text box. With "A" in the outer one and "B" in the inner
        // one, the inner start ends line "A" and the inner end ends line "B"; the outer end then
        // finds an empty line and lines already ended, and adds none. A paragraph with nothing in
        // it does leave an empty line.
        lines.EndParagraph();
      }
    }
  });
}

}  // namespace

QByteArray DocxText(const ZipArchive& zip, ExpansionBound& bound) {
  const QString body = QStringLiteral("word/document.xml");
  const QString footnotes = QStringLiteral("word/footnotes.xml");
  const QString endnotes = QStringLiteral("word/endnotes.xml");
  // Documents without notes lack the last two parts, which is no error; only the body is required.
  std::map<QString, QByteArray> parts = zip.Read({body, footnotes, endnotes}, bound);
  if (!parts.contains(body)) throw Damaged(QStringLiteral("it holds no %1").arg(body));
  TextLines lines(bound);
  // The body gets nine tenths of the progress, each kind of notes a twentieth.
  ReadWordPart(body, parts[body], u"body", lines, bound, 0.0, 0.9);
  if (parts.contains(footnotes))
    ReadWordPart(footnotes, parts[footnotes], u"footnote", lines, bound, 0.9, 0.95);
  if (parts.contains(endnotes)) ReadWordPart(endnotes, parts[endnotes], u"endnote", lines, bound, 0.95, 1.0);
  return lines.Take();
}

QByteArray OdtText(const ZipArchive& zip, ExpansionBound& bound) {
  const QString content = QStringLiteral("content.xml");
  std::map<QString, QByteArray> parts = zip.Read({content}, bound);
  if (!parts.contains(content)) throw Damaged(QStringLiteral("it holds no %1").arg(content));
  TextLines lines(bound);
  int inside = 0;      // office:text elements
  int paragraphs = 0;  // open text:p and text:h
  ReadXml(content, parts[content], bound, 0.0, 1.0, [&](QXmlStreamReader& reader) {
    if (reader.isStartElement()) {
      // Counted before the test below, so that content outside office:text, such as styles, is
      // ignored.
      if (IsElement(reader, OdfOffice, u"text")) ++inside;
      if (inside == 0) return;
      const bool inText = reader.namespaceUri() == OdfText;
      const QStringView name = reader.name();
      if (inText && (name == u"p" || name == u"h")) {
        lines.BeginParagraph();
        // A note's body has paragraphs of its own inside the open one. Counting them, 2 within the
        // note and 1 after it, keeps the rest of the outer paragraph's text coming.
        ++paragraphs;
      } else if (inText && name == u"s") {
        bool valid = false;
        const QXmlStreamAttributes attributes = reader.attributes();
        const qulonglong count =
            attributes.value(OdfText.toString(), QLatin1StringView("c")).toULongLong(&valid);
        // AddFlowing merges runs of blanks, so further ones are written as text:s: "a <text:s/>b"
        // gives two blanks, one pending from the text and one from here. A missing or unreadable
        // count means one.
        lines.AddRepeated(' ', valid ? count : 1);
      } else if (inText && name == u"tab") {
        lines.Add(QStringView(u"\t"));
      } else if (inText && name == u"line-break") {
        lines.EndLine();
      } else if ((inText && (name == u"note-citation" || name == u"tracked-changes")) ||
                 IsElement(reader, OdfOffice, u"annotation") || IsElement(reader, OdfSvg, u"title") ||
                 IsElement(reader, OdfSvg, u"desc")) {
        // A note's mark, the deleted text of tracked changes, comments, a drawing's name.
        reader.skipCurrentElement();
      }
    } else if (reader.isEndElement()) {
      if (IsElement(reader, OdfOffice, u"text")) {
        --inside;
      } else if (inside > 0 && reader.namespaceUri() == OdfText &&
                 (reader.name() == u"p" || reader.name() == u"h")) {
        lines.EndParagraph();
        --paragraphs;
      }
    } else if (reader.isCharacters() && paragraphs > 0) {
      // Text between paragraphs is only the XML's indentation and is passed over. Within one,
      // blanks flow: a line end with spaces after it becomes a single blank.
      lines.AddFlowing(reader.text());
    }
  });
  return lines.Take();
}

}  // namespace documents
