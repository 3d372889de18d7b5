#pragma once
// Documents to the lines of their text: word processors' files, e-books, web pages, PDFs and
// compressed files, found by their content. What comes out is what a text file of the same
// lines would give, so counting, finding and listing work on it unchanged.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "textfile/TextSource.h"

enum class DocumentKind { Plain, Html, Docx, Odt, Epub, Pdf, Gzip, Bzip2, Xz, Zstd };

// The kind of `bytes`, the content of the file `name`: a zip holding word/document.xml, a zip
// whose mimetype entry names OpenDocument text or EPUB, "%PDF-", the magic of gzip, bzip2, xz
// or zstd, or a web page (one that starts with "<!DOCTYPE html" or "<html", or starts with a
// tag and is named .html, .htm or .xhtml). Anything else is Plain. The name also decides for
// a zip too damaged to look into, so that a broken .docx says so instead of loading as bytes.
DocumentKind KindOf(std::string_view bytes, const QString& name);

// Gzip, bzip2, xz or zstd: what DocumentText reads of one is what it holds.
bool IsCompressed(DocumentKind kind);

// A document that cannot be read; what() is the whole message for the user, with its period.
class DocumentError : public std::runtime_error {
 public:
  explicit DocumentError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The memory of this machine: what a document may expand to unless the caller bounds it more.
uint64_t MachineMemory();

// Hears the text of a compressed file as it is unpacked, on the thread that unpacks it, so
// that its decoding can begin before the unpacking ends. Hears only a text whose first bytes
// are plain text, and only where the unpacking streams (gzip).
class ArrivingText {
 public:
  virtual ~ArrivingText() = default;
  // Before the unpacking starts, with the bytes the text is likely to hold.
  virtual void Expecting(uint64_t bytes) = 0;
  // The first bytes of the text, more at each call, all at one address until Abandon, or
  // until DocumentText returns them whole.
  virtual void Arrived(std::string_view soFar) = 0;
  // What arrived is not the document's text after all, or is about to move: returns once
  // nothing reads it any more.
  virtual void Abandon() = 0;
};

// The text of the document in `bytes`, the file `name`, as UTF-8 lines joined by '\n', which
// DecodeTextFile reads into exactly those lines; what a compressed file holds is read by its
// own kind, plain text as the bytes it is. Nothing when `bytes` are plain text.
//
// What the document expands to, decompressed or extracted, is refused as it grows past
// `maxBytes` (DocumentError) and is reported to `control->beforeGrowing`, which may throw
// too. `control`, when given, also follows the work through `bytesRead` out of `size`, the
// bytes of the document, and stops it with ReadCancelled when its cancel is set. Throws
// DocumentError when the document is damaged, locked or holds no text. `arriving`, when
// given, hears the text of a compressed file as it comes.
std::optional<QByteArray> DocumentText(std::string_view bytes, const QString& name,
                                       ReadControl* control = nullptr, uint64_t maxBytes = MachineMemory(),
                                       ArrivingText* arriving = nullptr);
