/*
 * Builds sample documents in memory and returns each as a string of bytes. The archive kinds share
 * one path: OpenWriter ties a libarchive writer to a string, WriteEntry adds entries, and Close
 * writes what is still held back, so the string is complete only after Close. DocxOf, OdtOf,
 * XhtmlOf and EpubOf put the caller's markup in as it stands; the XML and HTML paragraph helpers
 * escape plain text through Joined, so their results can go straight into those builders. PDFs
 * come from running groff and qpdf as child processes, and a failure there or in libarchive is
 * thrown as std::runtime_error.
 */
#include "DocumentSamples.h"

#include <archive.h>
#include <archive_entry.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using WriterPtr = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Codes fall as they get worse: ARCHIVE_OK is 0, ARCHIVE_WARN -20, ARCHIVE_FAILED -25,
// ARCHIVE_FATAL -30. A warning therefore passes and -25 throws, with the error text that `writer`
// holds.
void Check(archive* writer, int status) {
  if (status < ARCHIVE_WARN)
    throw std::runtime_error(std::string("libarchive: ") + archive_error_string(writer));
}

// A writer whose output goes into `out`.
WriterPtr OpenWriter(std::string& out, const std::function<void(archive*)>& setUp) {
  WriterPtr writer(archive_write_new(), &archive_write_free);
  // Format, filters and passphrase are set here because libarchive accepts them only before the
  // archive is opened. If this throws, the smart pointer frees the writer.
  setUp(writer.get());
  // One block as large as it needs: no padding after the last byte.
  Check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1));
  // It captures nothing, so that it converts to the C callback type; the string arrives as `data`
  // instead. Returning the full length reports that the whole block was taken.
  const auto write = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
    return la_ssize_t(length);
  };
  Check(writer.get(), archive_write_open(writer.get(), &out, nullptr, write, nullptr));
  return writer;
}

void WriteEntry(archive* writer, const std::string& name, std::string_view data) {
  const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  // The raw format that Compressed uses accepts regular files only.
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), la_int64_t(data.size()));
  archive_entry_set_mtime(entry.get(), 1700000000, 0);  // the same bytes on every run
  Check(writer, archive_write_header(writer, entry.get()));
  // archive_write_data returns the bytes taken or a negative code. A short count would pass Check
  // as it is, so every result but the full size is turned into ARCHIVE_FATAL.
  if (!data.empty() && archive_write_data(writer, data.data(), data.size()) != la_ssize_t(data.size()))
    Check(writer, ARCHIVE_FATAL);
}

// Closing writes the end of the archive, such as a zip's central directory. It is called
// explicitly because the smart pointer's deleter ignores the status.
void Close(archive* writer) { Check(writer, archive_write_close(writer)); }

constexpr std::string_view WordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Only the paragraphs are escaped; `before` and `after` go in as markup. {"a&b"} between "<p>" and
// "</p>" gives "<p>a&amp;b</p>", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& paragraphs, std::string_view before,
                   std::string_view after) {
  std::string xml;
  // The parentheses make the appends run from left to right, since += groups from the right.
  for (const std::string& paragraph : paragraphs) ((xml += before) += XmlEscaped(paragraph)) += after;
  return xml;
}

}  // namespace

std::string ZipOf(const std::vector<ZipEntry>& entries, const char* passphrase) {
  // Must outlive the writer, which keeps its address: freeing a writer that is still open closes
  // it, and that can append here.
  std::string out;
  const WriterPtr writer = OpenWriter(out, [&](archive* w) {
    Check(w, archive_write_set_format_zip(w));
    if (passphrase != nullptr) {
      // The option belongs to the zip format, so the format has to be set first.
      Check(w, archive_write_set_options(w, "zip:encryption=zipcrypt"));
      Check(w, archive_write_set_passphrase(w, passphrase));
    }
  });
  for (const ZipEntry& entry : entries) {
    // The method stays set on the writer for later entries, so it is chosen anew before each
    // header. Otherwise the entries after a stored mimetype would be stored too.
    Check(writer.get(), entry.stored ? archive_write_zip_set_compression_store(writer.get())
                                     : archive_write_zip_set_compression_deflate(writer.get()));
    WriteEntry(writer.get(), entry.name, entry.data);
  }
  Close(writer.get());
  return out;
}

std::string Compressed(std::string_view bytes, Compression compression) {
  std::string out;
  const WriterPtr writer = OpenWriter(out, [&](archive* w) {
    switch (compression) {
      case Compression::Gzip:
        Check(w, archive_write_add_filter_gzip(w));
        break;
      case Compression::Bzip2:
        Check(w, archive_write_add_filter_bzip2(w));
        break;
      case Compression::Xz:
        Check(w, archive_write_add_filter_xz(w));
        break;
      case Compression::Zstd:
        Check(w, archive_write_add_filter_zstd(w));
        break;
    }
    // Raw adds no container, so the result is the filter's stream alone. It takes a single entry,
    // whose name is not written.
    Check(w, archive_write_set_format_raw(w));
  });
  WriteEntry(writer.get(), "data", bytes);
  Close(writer.get());
  return out;
}

// One pass over the input, so the "&" of a reference just written is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
// Apostrophes stay, so attribute values need double quotes.
std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string DocxOf(std::string_view body, std::string_view footnotes, std::string_view endnotes) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  // Each part is an XML document of its own and has to bind the w prefix itself.
  const std::string word = "xmlns:w=\"" + std::string(WordNamespace) + "\"";
  std::vector<ZipEntry> entries{
      {"[Content_Types].xml",
       header + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"word/document.xml", header + "<w:document " + word + "><w:body>" + std::string(body) +
                                "<w:sectPr/></w:body></w:document>"}};
  if (!footnotes.empty())
    entries.push_back({"word/footnotes.xml",
                       header + "<w:footnotes " + word + ">" + std::string(footnotes) + "</w:footnotes>"});
  if (!endnotes.empty())
    entries.push_back({"word/endnotes.xml",
                       header + "<w:endnotes " + word + ">" + std::string(endnotes) + "</w:endnotes>"});
  return ZipOf(entries);
}

// `text` may use the prefixes office, text and dc, which the root element binds. The mimetype
// entry has to stay first and uncompressed, so that its bytes can be read at the front of the
// file.
std::string OdtOf(std::string_view text) {
  return ZipOf({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                {"content.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                 "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\">"
                 "<office:body><office:text>" +
                     std::string(text) + "</office:text></office:body></office:document-content>"},
                {"META-INF/manifest.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                 "<manifest:file-entry manifest:full-path=\"/\" "
                 "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/></manifest:manifest>"}});
}

std::string XhtmlOf(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
         "<head><title>Sample</title><style>p { margin: 0 }</style></head><body>" +
         std::string(body) + "</body></html>\n";
}

// A reader goes from container.xml to content.opf, whose spine names manifest ids, whose hrefs
// lead to the pages. The hrefs are relative to OEBPS, so "text/page1.xhtml" is the entry
// "OEBPS/text/page1.xhtml"; ids, hrefs and entry names must change together.
std::string EpubOf(const std::vector<std::string>& pages) {
  std::vector<ZipEntry> entries{
      {"mimetype", "application/epub+zip", true},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
       "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
       "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
       "</rootfiles></container>"}};
  std::string manifest =
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>";
  std::string spine;
  // Listed in the manifest in reverse, so that only the spine gives the order.
  for (size_t i = pages.size(); i-- > 0;) {
    // The loop tests i before lowering it, so it stops at 0 without wrapping. Three pages are
    // listed as page3, page2, page1, while the spine has page1, page2, page3.
    const std::string id = "page" + std::to_string(i + 1);
    manifest +=
        "<item id=\"" + id + "\" href=\"text/" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
  }
  for (size_t i = 0; i < pages.size(); ++i) spine += "<itemref idref=\"page" + std::to_string(i + 1) + "\"/>";
  entries.push_back(
      {"OEBPS/content.opf",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">sample"
       "</dc:identifier><dc:title>Sample</dc:title><dc:language>en</dc:language></metadata>"
       "<manifest>" +
           manifest + "</manifest><spine>" + spine + "</spine></package>"});
  entries.push_back({"OEBPS/nav.xhtml", XhtmlOf("<nav epub:type=\"toc\"><ol><li>Contents</li></ol></nav>")});
  for (size_t i = 0; i < pages.size(); ++i)
    entries.push_back({"OEBPS/text/page" + std::to_string(i + 1) + ".xhtml", pages[i]});
  return ZipOf(entries);
}

std::string PdfOf(std::string_view source) {
  QProcess groff;
  // -k runs the preconv preprocessor, which turns UTF-8 input into escapes that groff understands.
  groff.start(QStringLiteral("groff"), {QStringLiteral("-k"), QStringLiteral("-Tpdf")});
  if (!groff.waitForStarted(30000))
    throw std::runtime_error("groff does not start: is the groff package installed?");
  groff.write(source.data(), qint64(source.size()));
  // groff reads to the end of its input, so without this it would wait for more until the timeout.
  // The channel closes once the buffered source is written, which waitForFinished sees to while it
  // also collects output.
  groff.closeWriteChannel();
  if (!groff.waitForFinished(300000) || groff.exitCode() != 0)
    throw std::runtime_error("groff failed: " + groff.readAllStandardError().toStdString());
  return groff.readAllStandardOutput().toStdString();
}

std::string EncryptedPdfOf(std::string_view pdf, const std::string& userPassword) {
  // Declared first, so it is destroyed last and removes both PDFs after the files are closed.
  const QTemporaryDir folder;
  const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
  const QString encrypted = folder.filePath(QStringLiteral("encrypted.pdf"));
  QFile file(plain);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf.data(), qint64(pdf.size())) != qint64(pdf.size()))
    throw std::runtime_error("cannot write " + plain.toStdString());
  // Flushes QFile's buffer; otherwise qpdf could read a truncated PDF.
  file.close();
  QProcess qpdf;
  // The two passwords and the key length are told apart by position, so an empty user password is
  // still passed as an argument. "--" ends the encryption options.
  qpdf.start(QStringLiteral("qpdf"),
             {QStringLiteral("--encrypt"), QString::fromStdString(userPassword),
              QStringLiteral("owner-secret"), QStringLiteral("256"), QStringLiteral("--"), plain, encrypted});
  if (!qpdf.waitForStarted(30000))
    throw std::runtime_error("qpdf does not start: is the qpdf package installed?");
  // Every nonzero exit throws, including 3, with which qpdf reports success with warnings.
  if (!qpdf.waitForFinished(60000) || qpdf.exitCode() != 0)
    throw std::runtime_error("qpdf failed: " + qpdf.readAllStandardError().toStdString());
  QFile result(encrypted);
  if (!result.open(QIODevice::ReadOnly)) throw std::runtime_error("qpdf wrote no " + encrypted.toStdString());
  return result.readAll().toStdString();
}

std::string DocxParagraphs(const std::vector<std::string>& paragraphs) {
  // Without xml:space="preserve", blanks at either end of a w:t may be dropped.
  return Joined(paragraphs, "<w:p><w:r><w:t xml:space=\"preserve\">", "</w:t></w:r></w:p>");
}

std::string OdtParagraphs(const std::vector<std::string>& paragraphs) {
  return Joined(paragraphs, "<text:p>", "</text:p>");
}

std::string HtmlParagraphs(const std::vector<std::string>& paragraphs) {
  return Joined(paragraphs, "<p>", "</p>\n");
}

// A paragraph must hold no line break: the text after it would start a line without the "\&"
// guard. An empty paragraph still gives a line of its own.
std::string GroffLines(const std::vector<std::string>& paragraphs) {
  // No filling, adjusting or hyphenation: each input line is set as it is.
  std::string source = ".nf\n.nh\n.ps 9\n.vs 11\n.ll 7i\n.po 0.5i\n";
  for (const std::string& paragraph : paragraphs) {
    source += "\\&";  // so that a line starting with "." is text, not a request
    for (const char c : paragraph) {
      if (c == '\\') {
        // A bare backslash would start an escape; "\e" prints one, so a\b is written as a\eb.
        source += "\\e";
      } else if (c == '\'') {
        source += "\\(aq";  // groff would set a typographic apostrophe
      } else {
        source += c;
      }
    }
    source += '\n';
  }
  return source;
}
