#pragma once
// Documents of every kind that the document reader reads, written from their parts.

#include <string>
#include <string_view>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string data;
  bool stored = false;  // left uncompressed, as the mimetype entry must be
};

// A zip container of `entries`, in their order; with a passphrase, each encrypted by it.
std::string ZipOf(const std::vector<ZipEntry>& entries, const char* passphrase = nullptr);

enum class Compression { Gzip, Bzip2, Xz, Zstd };
// `bytes` compressed as one stream.
std::string Compressed(std::string_view bytes, Compression compression);

// `text` with the characters that XML and HTML reserve written as references.
std::string XmlEscaped(std::string_view text);

// A .docx whose body, footnotes and endnotes are the given WordprocessingML: w:p elements
// and what they hold, the notes as whole w:footnote and w:endnote elements.
std::string DocxOf(std::string_view body, std::string_view footnotes = {}, std::string_view endnotes = {});
// An .odt whose office:text holds `text` (text:p elements and what they hold).
std::string OdtOf(std::string_view text);
// An XHTML page with `body` as its body.
std::string XhtmlOf(std::string_view body);
// An EPUB whose spine holds these XHTML pages in order.
std::string EpubOf(const std::vector<std::string>& pages);
// A PDF that groff typesets from `source` (its input, UTF-8); throws when groff fails.
std::string PdfOf(std::string_view source);
// `pdf` encrypted by qpdf, opened by `userPassword` (none: opened by anyone, changed by the
// owner only).
std::string EncryptedPdfOf(std::string_view pdf, const std::string& userPassword);

// The same paragraphs in each kind: one w:p, text:p, p or output line each.
std::string DocxParagraphs(const std::vector<std::string>& paragraphs);
std::string OdtParagraphs(const std::vector<std::string>& paragraphs);
std::string HtmlParagraphs(const std::vector<std::string>& paragraphs);
// Groff input that sets each paragraph as one line of its own.
std::string GroffLines(const std::vector<std::string>& paragraphs);
