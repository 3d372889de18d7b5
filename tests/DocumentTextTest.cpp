// The document reader: every kind read into the same lines as a text file of them, the
// rules of each kind, the kind found from the content, and each failure with its message.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "DocumentSamples.h"
#include "documents/DocumentText.h"
#include "engine/Delimiters.h"
#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "textfile/CountedText.h"
#include "textfile/TextDecoding.h"
#include "textfile/TextSource.h"

using namespace quorvane;
using namespace std::string_literals;

namespace {

// A 64-bit constant, so that products such as 64 * MB are worked out in 64 bits. The failure test
// passes it as the bound, and its messages then speak of "1 MB".
constexpr uint64_t MB = uint64_t(1) << 20;

// The lines of `bytes`, the file `name`, as the window loads them.
std::string LoadedText(const std::string& bytes, const std::string& name, uint64_t maxBytes = 64 * MB) {
  // No value means that the bytes are no document to unpack or parse, so the next line falls back
  // to the bytes themselves.
  const std::optional<QByteArray> text = DocumentText(bytes, QString::fromStdString(name), nullptr, maxBytes);
  // The view points into `text` or `bytes`, and both outlive the return. The explicit size keeps
  // zero bytes in, which a length found by a terminator would cut off.
  const std::string_view plain = text ? std::string_view(text->constData(), size_t(text->size())) : bytes;
  // Documents and plain files go through the same decoding, so a difference between the two in a
  // test comes from reading the document.
  return DecodeTextFile(plain).toStdString();
}

// The list of two-word phrases of `text`, every phrase with its count, as the window shows it.
std::vector<std::string> PhraseList(const std::string& text) {
  // Runs the steps from text to list: to counted UTF-8, tallied with the default delimiters,
  // summed up and written out line by line. Two texts that differ just in what separates their
  // words give equal lists.
  PhraseCounter counter;
  // Kept in a named variable because the view on the next line points into it; a temporary here
  // would leave that view dangling.
  const QByteArray lines = CountedUtf8(QString::fromStdString(text));
  counter.TallyPhrases(std::string_view(lines.constData(), size_t(lines.size())), DefaultDelimiterText);
  // Alphabetical order makes the list depend on the phrases and their counts, so two lists can be
  // compared element by element.
  const SummaryLines summary = BuildSummary(counter.TallyOf(2), SortOrder::Alpha, false);
  std::vector<std::string> list;
  for (size_t i = 0; i < summary.size(); ++i) list.push_back(ShownLine(summary, i));
  return list;
}

// Puts a line end between lines and none after the last, which is also how the reader is expected
// to end its text: {"a", "b"} gives "a\nb", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // The inner += yields `text` itself, so the outer += appends the line after the separator. The
  // first line gets an empty separator.
  for (size_t i = 0; i < lines.size(); ++i) (text += i == 0 ? "" : "\n") += lines[i];
  return text;
}

// The sample text: paragraphs, a heading, a tab, a line break inside a paragraph, a
// footnote, an entity and letters beyond ASCII. The documents also hold a deleted change.
const std::vector<std::string> SampleLines = {
    "\u00dcn\u00efc\u00f6d\u00e9 heading",
    "First paragraph, with caf\u00e9 & cr\u00e8me.",
    "A tab\there, then a line",
    "break, and the end.",
    "Last paragraph with a note.",
    "The footnote's text.",
};

// Body first, footnotes second, as DocxOf takes them. Several parts must give no text: the tab
// stop in the paragraph's w:tabs, which is a setting and not a tab, the w:delText, and the two
// separator notes, which would otherwise add empty lines before the real footnote. The second
// paragraph is split over two runs and must come out as one line.
std::string SampleDocx() {
  return DocxOf(
      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:tabs><w:tab w:val=\"left\" "
      "w:pos=\"720\"/></w:tabs></w:pPr>"
      "<w:r><w:t>\u00dcn\u00efc\u00f6d\u00e9 heading</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">First paragraph, with caf&#233; </w:t></w:r>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>&amp; cr\u00e8me.</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>A tab</w:t><w:tab/><w:t>here, then a line</w:t><w:br/><w:t>break, and the "
      "end.</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">Last paragraph </w:t></w:r>"
      "<w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>never </w:delText></w:r></w:del>"
      "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>with</w:t></w:r></w:ins>"
      "<w:r><w:t xml:space=\"preserve\"> a note.</w:t></w:r><w:r><w:footnoteReference "
      "w:id=\"1\"/></w:r></w:p>",
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" "
      "w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p>"
      "</w:footnote>"
      "<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t>The footnote's "
      "text.</w:t></w:r></w:p>"
      "</w:footnote>");
}

// An ODT keeps deleted text apart from the place it was deleted from: the "never " paragraph
// stands before the heading and must not become a first line. The note sits inside the last
// paragraph, so its citation "1" must be left out and its body must follow as a line of its own.
std::string SampleOdt() {
  return OdtOf(
      "<text:tracked-changes><text:changed-region text:id=\"ct1\"><text:deletion><office:change-info>"
      "<dc:creator>A</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info>"
      "<text:p>never </text:p></text:deletion></text:changed-region></text:tracked-changes>"
      "<text:h text:outline-level=\"1\">\u00dcn\u00efc\u00f6d\u00e9 heading</text:h>"
      "<text:p>First paragraph, with caf&#233; <text:span>&amp; cr\u00e8me.</text:span></text:p>"
      "<text:p>A tab<text:tab/>here, then a line<text:line-break/>break, and the end.</text:p>"
      "<text:p>Last paragraph <text:change text:change-id=\"ct1\"/>with a note.<text:note text:id=\"n1\" "
      "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation><text:note-body>"
      "<text:p>The footnote's text.</text:p></text:note-body></text:note></text:p>");
}

// Shared by the web page and the EPUB. The line end and three blanks after "paragraph," must
// shrink to one blank, while the tab inside pre must stay. "never " is marked as deleted and must
// go. &eacute; is a name that HTML defines and plain XML does not, so the EPUB's XHTML pages check
// that it is understood there too.
const std::string SampleHtmlBody =
    "<h1>\u00dcn\u00efc\u00f6d\u00e9 heading</h1>\n"
    "<p>First paragraph,\n   with caf&eacute; &amp; cr\u00e8me.</p>\n"
    "<pre>A tab\there, then a line<br>break, and the end.</pre>\n"
    "<p>Last paragraph <del>never </del><ins>with</ins> a note.<a href=\"#n1\" "
    "epub:type=\"noteref\"></a></p>\n"
    "<aside id=\"n1\" epub:type=\"footnote\"><p>The footnote's text.</p></aside>\n";

// The title, the style sheet and the script all hold characters that would show up as extra words
// if the reader took text from the head.
std::string SampleHtml() {
  return "<!DOCTYPE html>\n<html><head><title>Not text</title><style>p { margin: 0 }</style>"
         "<script>var notText = 1;</script></head>\n<body>\n" +
         SampleHtmlBody + "</body></html>\n";
}

// Cuts the body before the pre element into two pages, so the heading and first paragraph come
// from one page and the rest from the next. The expected lines then hold just if the pages are
// read in spine order with a line end between them.
std::string SampleEpub() {
  const size_t split = SampleHtmlBody.find("<pre>");
  return EpubOf({XhtmlOf(SampleHtmlBody.substr(0, split)), XhtmlOf(SampleHtmlBody.substr(split))});
}

std::string SamplePdf() {
  std::string source = GroffLines(SampleLines);
  // Relies on the last line of the source starting with \&, since groff takes .sp as a request
  // just at the start of a line. Were there no \& at all, rfind would give npos and insert would
  // throw std::out_of_range.
  source.insert(source.rfind("\\&"), ".sp 3i\n");  // the note at the foot of the page
  return PdfOf(source);
}

std::string SampleText() { return Joined(SampleLines); }

// The sample's lines where a PDF gives a blank for the tab: it holds where words are, and a
// gap is a gap. A tab separates words as a blank does, so these lines list as the text does.
std::string SampleTextWithoutTab() {
  // A copy, so the shared sample stays as it is. The sample has to hold a tab: without one, find
  // gives npos and replace throws.
  std::string text = SampleText();
  return text.replace(text.find('\t'), 1, " ");
}

// Both members are functions, so a sample is built when its case runs, inside the trace that names
// it, and not while the table is being filled.
struct DocumentCase {
  const char* name;
  std::function<std::string()> bytes;
  std::function<std::string()> lines;
};

// Each sample is loaded and compared twice, as text and as a phrase list. The compressed
// documents, such as sample.docx.gz, also check that the result of unpacking is itself looked at
// again and read as the document it is.
TEST(DocumentText, EveryKindGivesTheLinesAndTheListOfTheText) {
  const std::vector<DocumentCase> cases = {
      {"sample.txt", SampleText, SampleText},
      {"sample.docx", SampleDocx, SampleText},
      {"sample.odt", SampleOdt, SampleText},
      {"sample.html", SampleHtml, SampleText},
      {"sample.epub", SampleEpub, SampleText},
      {"sample.pdf", SamplePdf, SampleTextWithoutTab},
      {"sample.txt.gz", [] { return Compressed(SampleText(), Compression::Gzip); }, SampleText},
      {"sample.txt.bz2", [] { return Compressed(SampleText(), Compression::Bzip2); }, SampleText},
      {"sample.txt.xz", [] { return Compressed(SampleText(), Compression::Xz); }, SampleText},
      {"sample.txt.zst", [] { return Compressed(SampleText(), Compression::Zstd); }, SampleText},
      {"sample.docx.gz", [] { return Compressed(SampleDocx(), Compression::Gzip); }, SampleText},
      {"sample.html.xz", [] { return Compressed(SampleHtml(), Compression::Xz); }, SampleText},
      {"sample.pdf.zst", [] { return Compressed(SamplePdf(), Compression::Zstd); }, SampleTextWithoutTab},
      {"sample.epub.bz2", [] { return Compressed(SampleEpub(), Compression::Bzip2); }, SampleText},
  };
  // The list of the plain text is the measure for each case, the PDFs included: their lines have a
  // blank for the tab, but their list must still equal this one.
  const std::vector<std::string> textList = PhraseList(SampleText());
  // Two empty lists would be equal, so without this check a counter that found nothing would let
  // the list comparison pass.
  ASSERT_FALSE(textList.empty());
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string loaded = LoadedText(c.bytes(), c.name);
    EXPECT_EQ(loaded, c.lines());
    EXPECT_EQ(PhraseList(loaded), textList);
  }
}

// Writes the byte-order mark FF FE and then each unit with its low byte first: '<' (0x003C)
// becomes 3C 00. Units are copied as they are, so a surrogate pair in the input stays a pair.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) (bytes += char(unit & 0xFF)) += char(unit >> 8);
  return bytes;
}

// A zip's entry `name` marked as packed by compression method `method`, in its local
// header and in the central directory.
std::string WithZipMethod(std::string zip, const std::string& name, uint16_t method) {
  // Goes over the whole archive for one kind of record. `nameAt` and `methodAt` are offsets from
  // the record's signature. The name check picks the entry and also passes over packed data that
  // happens to hold the signature. It compares as many bytes as `name` has, so a longer entry name
  // that starts with `name` matches as well.
  const auto patch = [&](const std::string& signature, size_t nameAt, size_t methodAt) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
      if (zip.compare(at + nameAt, name.size(), name) != 0) continue;
      // ZIP stores its numbers with the low byte first: method 9 is written as 09 00.
      zip[at + methodAt] = char(method & 0xFF);
      zip[at + methodAt + 1] = char(method >> 8);
    }
  };
  // Fixed offsets of the ZIP format: a local header has its method at 8 and its name at 30, a
  // central directory record at 10 and 46. Both copies are changed so that a reader finds the same
  // method whichever one it goes by.
  patch("PK\x03\x04", 30, 8);
  patch(std::string("PK\x01\x02", 4), 46, 10);
  return zip;
}

// An EPUB 2 whose package OPS/book.opf holds `manifestAndSpine`, with `files` beside it.
std::string BookOf(const std::string& manifestAndSpine, std::vector<ZipEntry> files) {
  // The mimetype goes before all other entries, as the EPUB container format requires. The
  // container names OPS/book.opf, so the hrefs in a case's manifest are relative to OPS/, and the
  // caller's file names are paths from the archive's root.
  files.insert(
      files.begin(),
      {{"mimetype", "application/epub+zip", true},
       {"META-INF/container.xml",
        "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" version=\"1.0\">"
        "<rootfiles><rootfile full-path=\"OPS/book.opf\" media-type=\"application/oebps-package+xml\"/>"
        "</rootfiles></container>"},
       {"OPS/book.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">" +
                            manifestAndSpine + "</package>"}});
  return ZipOf(files);
}

// `gzip` with the size its trailer tells (ISIZE, its last four bytes) set to `size`.
std::string WithGzipSize(std::string gzip, uint32_t size) {
  // Low byte first, as gzip stores it: a size of 100 becomes 64 00 00 00 in hex. In a gzip of
  // several members this changes the last member's trailer, the one found at the end of the file.
  for (size_t i = 0; i < 4; ++i) gzip[gzip.size() - 4 + i] = char((size >> (8 * i)) & 0xFF);
  return gzip;
}

// The name and the bytes often disagree on purpose; `kind` tells which of them must win.
struct KindCase {
  const char* what;
  const char* name;
  std::function<std::string()> bytes;
  DocumentKind kind;
};

TEST(DocumentText, KindComesFromTheContent) {
  // Built once and captured by reference by the two cut cases. It outlives them because it is
  // declared before the table.
  const std::string docx = SampleDocx();
  // The same half of a .docx appears twice. A zip keeps its directory at the end, so the half has
  // lost it, and the name decides: Docx for book.docx, Plain for archive.zip. Names matter for
  // tags too: a doctype makes any name a web page here, while a bare <p> needs a web page's
  // extension, in upper or lower case. "BZh9" alone is not enough for bzip2, even in a file named
  // .bz2.
  const std::vector<KindCase> cases = {
      {"gzip named .txt", "notes.txt", [] { return Compressed("words", Compression::Gzip); },
       DocumentKind::Gzip},
      {"bzip2", "notes", [] { return Compressed("words", Compression::Bzip2); }, DocumentKind::Bzip2},
      {"xz", "notes", [] { return Compressed("words", Compression::Xz); }, DocumentKind::Xz},
      {"zstd", "notes", [] { return Compressed("words", Compression::Zstd); }, DocumentKind::Zstd},
      {"text that starts as bzip2 does", "notes.bz2", [] { return std::string("BZh9 is how it starts."); },
       DocumentKind::Plain},
      {"plain text named .docx", "book.docx", [] { return std::string("Just a few words."); },
       DocumentKind::Plain},
      {"a .docx named .zip", "book.zip", SampleDocx, DocumentKind::Docx},
      {"an .odt with no name", "-", SampleOdt, DocumentKind::Odt},
      {"an EPUB named .odt", "book.odt", SampleEpub, DocumentKind::Epub},
      {"a spreadsheet", "sheet.ods",
       [] {
         // The archive says what it is, but a spreadsheet is not among the kinds read, so it
         // counts as plain bytes.
         return ZipOf(
             {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true}, {"content.xml", "<x/>"}});
       },
       DocumentKind::Plain},
      {"a zip without word/document.xml", "book.docx",
       [] {
         return ZipOf({{"word/other.xml", "<x/>"}});
       },
       DocumentKind::Plain},
      {"a cut .docx", "book.docx", [&] { return docx.substr(0, docx.size() / 2); }, DocumentKind::Docx},
      {"a cut zip", "archive.zip", [&] { return docx.substr(0, docx.size() / 2); }, DocumentKind::Plain},
      {"a PDF named .txt", "notes.txt", [] { return std::string("%PDF-1.4\n"); }, DocumentKind::Pdf},
      {"a web page named .txt", "notes.txt", [] { return std::string("\n <!doctype HTML><p>x"); },
       DocumentKind::Html},
      {"an XHTML page", "page", [] { return XhtmlOf("<p>x</p>"); }, DocumentKind::Html},
      {"a tag in a file named .html", "page.HTML", [] { return std::string("<p>x</p>"); },
       DocumentKind::Html},
      {"a tag in a file named .txt", "notes.txt", [] { return std::string("<p>x</p>"); },
       DocumentKind::Plain},
      {"words in a file named .htm", "page.htm", [] { return std::string("no tags <p> here"); },
       DocumentKind::Plain},
      {"a UTF-16 page named .xhtml", "page.xhtml", [] { return Utf16Le(u"<p>x</p>"); }, DocumentKind::Html},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    // KindOf gets just the bytes and a name, and no file of that name exists; the kind has to
    // follow from these two.
    EXPECT_EQ(KindOf(c.bytes(), QString::fromUtf8(c.name)), c.kind);
  }
}

// `lines` is the whole expected text, with \n between lines and none at the end, so an extra empty
// line fails a case.
struct RuleCase {
  const char* what;
  const char* name;
  std::function<std::string()> bytes;
  std::string lines;
};

// Placed on the mc:AlternateContent element itself, so the mc prefix is declared there whatever
// the root element declares.
constexpr const char* Compatibility =
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// Each case holds a small document made for one rule, or for a few that meet in one place, and the
// text that must come out of it. A new rule needs just a new row.
TEST(DocumentText, EachKindReadsByItsRules) {
  const std::vector<RuleCase> cases = {
      {"docx: an empty paragraph is an empty line, none at the end", "a.docx",
       [] {
         // Five paragraphs: a, empty, b, empty, empty. The one in the middle gives the empty line
         // of "a\n\nb", and the two at the end give nothing.
         return DocxOf(
             "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>b</w:t></w:r></w:p><w:p/><w:p/>");
       },
       "a\n\nb"},
      {"docx: a text box read once where it stands, its fallback left out", "a.docx",
       [] {
         // The choice and the fallback hold the same box, so reading both would give "boxed"
         // twice. The box stands inside a run, so it cuts its paragraph into a line before it and
         // a line after it.
         return DocxOf(
             std::string("<w:p><w:r><w:t>before</w:t></w:r><w:r><mc:AlternateContent ") + Compatibility +
             "><mc:Choice Requires=\"wps\"><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p>"
             "</w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r>"
             "</w:p></w:txbxContent></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>after</w:t></w:r></"
             "w:p>");
       },
       "before\nboxed\nafter"},
      {"docx: moved-away text and deleted tabs left out, moved-to text kept", "a.docx",
       [] {
         return DocxOf(
             "<w:p><w:moveFrom w:id=\"1\"><w:r><w:t>gone </w:t></w:r></w:moveFrom><w:r><w:t>stays</w:t></w:r>"
             "<w:del w:id=\"2\"><w:r><w:tab/></w:r></w:del><w:moveTo w:id=\"3\"><w:r><w:t "
             "xml:space=\"preserve\">"
             " moved</w:t></w:r></w:moveTo></w:p>");
       },
       "stays moved"},
      {"docx: a field's code is no text, its result is", "a.docx",
       [] {
         // The code " PAGE " stands between the begin and separate marks, the result "7" between
         // separate and end. Reading the code as well would add the word PAGE to the counts.
         return DocxOf(
             "<w:p><w:r><w:t xml:space=\"preserve\">Page </w:t></w:r><w:r><w:fldChar "
             "w:fldCharType=\"begin\"/></w:r>"
             "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r><w:r><w:fldChar "
             "w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar "
             "w:fldCharType=\"end\"/>"
             "</w:r></w:p>");
       },
       "Page 7"},
      {"docx: w:cr ends a line; footnotes, then endnotes, after the body", "a.docx",
       [] {
         // The body refers to neither note, and both are still expected, so the notes are read
         // from their own parts and not through references in the body.
         return DocxOf("<w:p><w:r><w:t>one</w:t><w:cr/><w:t>two</w:t></w:r></w:p>",
                       "<w:footnote w:id=\"1\"><w:p><w:r><w:t>foot</w:t></w:r></w:p></w:footnote>",
                       "<w:endnote w:id=\"1\"><w:p><w:r><w:t>end</w:t></w:r></w:p></w:endnote>");
       },
       "one\ntwo\nfoot\nend"},
      {"docx: a line end inside w:t reads as a blank", "a.docx",
       [] { return DocxOf("<w:p><w:r><w:t>one&#10;two&#13;three</w:t></w:r></w:p>"); }, "one two three"},
      {"odt: text:s gives its count of blanks, the XML's blanks flow", "a.odt",
       [] {
         // The two blanks at the start go, the text:s gives three, and "wide \n  and  " shrinks to
         // "wide and ". The blank that opens the span then adds none, as one already stands before
         // it, and the blanks at the paragraph's end go.
         return OdtOf(
             "<text:p>  two<text:s text:c=\"3\"/>wide \n  and  <text:span> flowing </text:span> </text:p>");
       },
       "two   wide and flowing"},
      {"odt: a blank before text:s stays", "a.odt", [] { return OdtOf("<text:p>a <text:s/>b</text:p>"); },
       "a  b"},
      {"odt: a note in the middle goes between the paragraph's lines", "a.odt",
       [] {
         return OdtOf(
             "<text:p>Before<text:note><text:note-citation>1</text:note-citation><text:note-body><text:p>Note"
             "</text:p></text:note-body></text:note> after</text:p>");
       },
       "Before\nNote\nafter"},
      {"odt: comments left out, an empty paragraph an empty line", "a.odt",
       [] {
         // The comment holds a paragraph of its own, which must neither add text nor cut the line
         // around it: "Kept" and " text" stay together.
         return OdtOf(
             "<text:p>Kept<office:annotation><dc:creator>A</dc:creator><text:p>comment</text:p></"
             "office:annotation>"
             " text</text:p><text:p/><text:list><text:list-item><text:p>item</text:p></text:list-item></"
             "text:list>");
       },
       "Kept text\n\nitem"},
      {"html: template left out, nested blocks end one line, br one each", "a.html",
       [] {
         // After b both the paragraph and its div end, yet one line end follows, not two. The two
         // br elements give an empty line between c and d. The li elements have no end tags, so
         // the second one has to end the first.
         return std::string(
             "<p>a</p><template><p>no</p></template><div><div><p>b</p></div><p>c<br><br>d</p></div>"
             "<table><tr><td>e</td><td>f</td></tr></table><ul><li>g<li>h</ul>");
       },
       "a\nb\nc\n\nd\ne\nf\ng\nh"},
      {"html: inline elements flow, character references decode", "a.html",
       [] {
         // References decode once: &amp;amp; becomes the text &amp;, not a lone &. The decoded <a>
         // is text and no tag, and &copy counts without its semicolon.
         return std::string("<p>one <b>two</b><i> three</i>\n four &lt;a&gt; &amp;amp; &#x263A; &copy</p>");
       },
       "one two three four <a> &amp; \u263a \u00a9"},
      {"html: pre keeps blanks and lines", "a.html",
       [] { return std::string("<pre>\n  two  blanks\n\nafter an empty line\n</pre><p>after</p>"); },
       "  two  blanks\n\nafter an empty line\nafter"},
      {"html: a Ctrl-Z shows as its symbol, a line end kept as text is a blank", "a.html",
       [] { return std::string("<pre>a&#26;b&#13;c</pre>"); }, "a\u241ab c"},
      {"html: no byte-order mark at the start of the text", "a.html",
       [] { return std::string("<p>&#xFEFF;&#xFEFF;text</p>"); }, "text"},
      {"html: the encoding a meta element names", "a.html",
       [] {
         return std::string(
             "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\"></head>"
             "<body><p>\xe8"
             "esky</p></body></html>");
       },
       "\u010desky"},
      {"html: a byte-order mark before the meta element", "a.html",
       [] { return std::string("\xEF\xBB\xBF<meta charset=\"iso-8859-2\"><p>caf\xC3\xA9</p>"); },
       "caf\u00e9"},
      {"html: no mark or meta, a text file's rules", "a.html",
       [] { return std::string("<p>caf\xE9 \x93quoted\x94</p>"); }, "caf\u00e9 \u201cquoted\u201d"},
      {"html: UTF-16", "a.htm", [] { return Utf16Le(u"<p>Gr\u00fc\u00dfe</p>"); }, "Gr\u00fc\u00dfe"},
      {"epub 2: the package in another folder, its pages named with ../ and %20", "a.epub",
       [] {
         // From OPS/, the href ../Text/chapter%201.html leads to the entry "Text/chapter 1.html"
         // once the dots are resolved and %20 is decoded. The spine also lists the style sheet,
         // which must give no text.
         return BookOf(
             "<manifest><item id=\"c1\" href=\"../Text/chapter%201.html\" media-type=\"text/html\"/>"
             "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/></manifest>"
             "<spine toc=\"ncx\"><itemref idref=\"css\"/><itemref idref=\"c1\"/></spine>",
             {{"OPS/style.css", "p { margin: 0 }"},
              {"Text/chapter 1.html", "<html><body><p>Chapter one</p></body></html>"}});
       },
       "Chapter one"},
      {"gzip: two members, the first larger than the last's trailer tells", "a.txt.gz",
       [] {
         // The trailer at the end tells the 5 bytes of "\nlast", while the first member alone has
         // 23. The told size can thus be no more than a hint, as the next two cases check with
         // sizes told too small and too large.
         return Compressed("The first member's line", Compression::Gzip) +
                Compressed("\nlast", Compression::Gzip);
       },
       "The first member's line\nlast"},
      {"gzip: a trailer that tells too small a size", "a.txt.gz",
       [] { return WithGzipSize(Compressed("Told as one byte", Compression::Gzip), 1); }, "Told as one byte"},
      {"gzip: a trailer that tells 4 GiB, past the bound", "a.txt.gz",
       [] { return WithGzipSize(Compressed("Told as 4 GiB", Compression::Gzip), 0xFFFFFFFF); },
       "Told as 4 GiB"},
      {"compressed twice, undone twice", "a.txt.xz.gz",
       [] { return Compressed(Compressed("Twice packed", Compression::Xz), Compression::Gzip); },
       "Twice packed"},
      {"pdf: pages in order", "a.pdf",
       [] { return PdfOf(GroffLines({"First page line"}) + ".bp\n" + GroffLines({"Second page line"})); },
       "First page line\nSecond page line"},
      {"pdf: locked only against changes, read", "a.pdf",
       [] { return EncryptedPdfOf(PdfOf(GroffLines({"Readable by anyone"})), ""); }, "Readable by anyone"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs with the default bound of 64 MB, which is why the trailer telling 0xFFFFFFFF bytes lies
    // past it while the text itself is tiny.
    EXPECT_EQ(LoadedText(c.bytes(), c.name), c.lines);
  }
}

// `message` is compared whole, so a change of wording in the reader has to be made here too.
struct FailureCase {
  const char* what;
  const char* name;
  std::function<std::string()> bytes;
  std::string message;
};

TEST(DocumentText, FailuresSayWhatIsWrong) {
  const std::string docx = SampleDocx();
  const std::string pdf = PdfOf(GroffLines({"Some text"}));
  // Three times the bound that this test passes, and one repeated letter, so it packs into very
  // little: the failure has to come from counting the unpacked bytes, not from the size of the
  // file.
  const std::string prose(3 * MB, 'a');
  // Some of the expected wording comes from the libraries beneath, such as libarchive's "truncated
  // gzip input". Line and column numbers count from the start of the whole XML part, including
  // what DocxOf writes before the body, so a change to that prologue moves them.
  const std::vector<FailureCase> cases = {
      {"a cut .docx", "book.docx", [&] { return docx.substr(0, docx.size() / 2); },
       "The document is damaged: word/document.xml cannot be unpacked (ZIP decompression failed (-5))."},
      {"XML whose tags do not match", "book.docx", [] { return DocxOf("<w:p><w:r><w:t>open"); },
       "The document is damaged: word/document.xml is not well-formed XML (line 2, column 130: Opening and "
       "ending "
       "tag mismatch)."},
      {"an entity that no one declared", "book.docx",
       [] { return DocxOf("<w:p><w:r><w:t>&unknown;</w:t></w:r></w:p>"); },
       "The document is damaged: word/document.xml is not well-formed XML (line 2, column 115: Entity "
       "'unknown' "
       "not declared)."},
      {"an external entity", "book.odt",
       [] {
         // The message is about the document type itself, the same as in the next case, so the
         // declaration is refused whatever its entities would do.
         return ZipOf(
             {{"mimetype", "application/vnd.oasis.opendocument.text", true},
              {"content.xml",
               "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
               "<x>&secret;</x>"}});
       },
       "The document is damaged: content.xml declares a document type, which no document's XML does."},
      {"entities that expand to a billion", "book.odt",
       [] {
         // Each entity holds ten of the one before: a1 is 10 times "lol", a2 is 100 times, and a9
         // is a billion times, or 3 billion bytes from a declaration of well under a kilobyte.
         std::string declarations = "<!ENTITY a0 \"lol\">";
         for (int i = 1; i < 10; ++i) {
           declarations += "<!ENTITY a" + std::to_string(i) + " \"";
           for (int j = 0; j < 10; ++j) declarations += "&a" + std::to_string(i - 1) + ";";
           declarations += "\">";
         }
         return ZipOf({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                       {"content.xml", "<!DOCTYPE x [" + declarations + "]><x>&a9;</x>"}});
       },
       "The document is damaged: content.xml declares a document type, which no document's XML does."},
      {"an .odt without its content", "book.odt",
       [] {
         // The mimetype alone makes this an ODT, so the absent content.xml is told as damage and
         // the bytes are not taken for plain text.
         return ZipOf({{"mimetype", "application/vnd.oasis.opendocument.text", true}});
       },
       "The document is damaged: it holds no content.xml."},
      {"an EPUB without its container", "book.epub",
       [] {
         return ZipOf({{"mimetype", "application/epub+zip", true}});
       },
       "The document is damaged: it holds no META-INF/container.xml."},
      {"an EPUB whose spine names an item its manifest lacks", "book.epub",
       [] { return BookOf("<manifest/><spine><itemref idref=\"missing\"/></spine>", {}); },
       "The document is damaged: its spine names missing, which its manifest lacks."},
      {"an EPUB without a page its spine names", "book.epub",
       [] {
         return BookOf(
             "<manifest><item id=\"c1\" href=\"absent.html\" media-type=\"text/html\"/></manifest>"
             "<spine><itemref idref=\"c1\"/></spine>",
             {});
       },
       "The document is damaged: it holds no OPS/absent.html, which its spine names."},
      {"an entry packed by an unknown method", "book.docx",
       [] { return WithZipMethod(SampleDocx(), "word/document.xml", 9); },
       "The document's word/document.xml is packed in a way that cannot be unpacked: Unsupported ZIP "
       "compression "
       "method (9: deflation-64-bit)."},
      {"an encrypted entry", "book.docx",
       [] {
         // The entry's name stays readable in an encrypted zip, so the file is still known as a
         // .docx and the failure can speak of the password.
         return ZipOf({{"word/document.xml", "<w:document/>"}}, "secret");
       },
       "The document is protected by a password."},
      {"a damaged PDF", "a.pdf", [] { return std::string("%PDF-1.4\nnot a PDF at all\n"); },
       "The document is damaged: its PDF structure cannot be read."},
      {"a PDF with a password", "a.pdf", [&] { return EncryptedPdfOf(pdf, "open-sesame"); },
       "The PDF is protected by a password."},
      {"a PDF without text", "a.pdf", [] { return PdfOf(".sp 1i\n\\D'l 2i 0'\n"); },
       "The PDF holds no text: its pages may be scanned images."},
      {"a cut gzip", "a.txt.gz",
       [] {
         // So short a gzip runs out while it is being opened, hence "cannot be opened". The longer
         // one in the last test gets further and ends with "cannot be unpacked".
         const std::string gzip = Compressed(SampleText(), Compression::Gzip);
         return gzip.substr(0, gzip.size() / 2);
       },
       "The document is damaged: it cannot be opened (truncated gzip input)."},
      {"gzip's magic, no gzip", "a.gz", [] { return std::string("\x1F\x8B not really gzip"); },
       "The document is damaged: its compressed data cannot be unpacked."},
      {"text that expands past the bound", "a.txt.gz", [&] { return Compressed(prose, Compression::Gzip); },
       "The document is too large: it expands to more than 1 MB."},
      {"text past the bound whose gzip trailer tells it is small", "a.txt.gz",
       [&] { return WithGzipSize(Compressed(prose, Compression::Gzip), 100); },
       "The document is too large: it expands to more than 1 MB."},
      {"a zip bomb", "book.docx", [&] { return DocxOf("<w:p><w:r><w:t>" + prose + "</w:t></w:r></w:p>"); },
       "The document is too large: it expands to more than 1 MB."},
      {"blanks past the bound", "book.odt",
       [] { return OdtOf("<text:p><text:s text:c=\"4000000000\"/></text:p>"); },
       "The document is too large: it expands to more than 1 MB."},
      {"a page nested too deep", "a.html",
       [] {
         std::string page;
         // The loop runs from 0 to 4096 inclusive and so opens 4097 elements, one more than the
         // depth allowed.
         for (int i = 0; i <= 4096; ++i) page += "<div>";
         return page;
       },
       "The page nests its elements more than 4096 deep, too deep to read."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      LoadedText(c.bytes(), c.name, MB);
      // Reached when nothing was thrown. It records a failure without throwing, so the remaining
      // cases still run.
      ADD_FAILURE() << "read without a failure";
    } catch (const DocumentError& error) {
      // One side is a std::string, so this compares the characters and not two pointers.
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

struct AheadCase {
  const char* name;
  const char* plainName;  // the uncompressed file's
  std::function<std::string()> plain;
  // Gets the plain text from the test, so a case can choose how to pack it, as the one with two
  // members does.
  std::function<std::string(const std::string& plain)> compressed;
  bool decodedAhead;  // what was decoded as it unpacked is what is counted
  // The default sets no bound in practice; one case lowers it to 2 MB to fall below its text.
  uint64_t maxBytes = UINT64_MAX;
};

// Returns void because the ASSERT macros need it; a failed one leaves this helper but not the test
// that called it. The file is closed when `file` goes out of scope, so the bytes are written out
// before a caller opens the path.
void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

std::string Repeated(const std::string& text, size_t times) {
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A gzip text decoded on other threads as it is unpacked counts as its uncompressed file:
// the same layout and text, in several parts, or once it turns out to be something else.
TEST(DocumentText, AGzipTextDecodedAsItUnpacksCountsAsItsFile) {
  // Declared before the loop, so the folder is removed after the sources that may still map files
  // in it are gone.
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Texts of more than two parts of CountedPartBytes, as are decoded ahead.
  const std::string prose = Repeated(
      "The caf\xC3\xA9's na\xC3\xAFve owner said \"\xC3\xBC"
      "ber\" twice.\r\n",
      250000);
  const auto gzip = [](const std::string& plain) { return Compressed(plain, Compression::Gzip); };
  // 6 MB is 136770 sentences and 36 bytes, so the cut falls after "ber" and not inside a two-byte
  // letter. The \xE9 put between two such pieces is then the one ill-formed byte of the text.
  const std::string middle = prose.substr(0, 6 * MB);
  // A single stray byte leaves the text UTF-8, so the work done ahead still counts; a text full of
  // such bytes does not, as it is read in another encoding. The s suffix on the UTF-16 literals
  // keeps their zero bytes, which a plain literal would end at.
  const AheadCase cases[] = {
      {"prose in several parts", "a.txt", [&] { return prose; }, gzip, true},
      {"an ill-formed byte in a later part", "a.txt", [&] { return middle + "caf\xE9\n" + middle; }, gzip,
       true},
      {"mostly Windows-1252", "a.txt", [&] { return Repeated("caf\xE9 na\xEFve\n", 800000); }, gzip, false},
      {"a Ctrl-Z in a later part", "a.txt",
       [&] {
         // The Ctrl-Z comes after nearly 11 MB, when earlier parts may already be decoded; that
         // work must then not be used. The literal is split after \x1A because the a of "after" is
         // a hex digit.
         return prose +
                "\x1A"
                "after\n";
       },
       gzip, false},
      {"UTF-16", "a.txt", [&] { return "\xFF\xFE"s + Repeated("a\0 \0b\0\n\0"s, 1200000); }, gzip, false},
      {"two members, the first outgrowing what the trailer tells", "a.txt", [&] { return prose; },
       [&](const std::string& plain) {
         // The trailer at the end tells the second member's 10451424 bytes, fewer than the
         // 11500000 of the whole text.
         return Compressed(plain.substr(0, MB), Compression::Gzip) +
                Compressed(plain.substr(MB), Compression::Gzip);
       },
       false},
      {"past the bytes a whole count takes", "a.txt", [&] { return prose; }, gzip, false, 2 * MB},
      {"a web page", "a.html",
       [&] { return "<!DOCTYPE html><p>" + Repeated("words and words ", 600000) + "</p>"; }, gzip, false},
  };
  // Most cases write the same two paths, which works because both sources of a case are gone
  // before the next one writes.
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = c.plain();
    const QString plainPath = dir.filePath(QString::fromUtf8(c.plainName));
    const QString gzipPath = plainPath + ".gz";
    WriteBytes(plainPath, plain);
    WriteBytes(gzipPath, c.compressed(plain));
    TextSource file(OpenTextFile(plainPath), plainPath, {.map = true});
    const TextReading ahead{.map = true, .decodeAheadThreads = 4, .decodeAheadBytes = c.maxBytes};
    TextSource unpacked(OpenTextFile(gzipPath), gzipPath, ahead);
    // Asks a source of its own, so that `unpacked` comes to CountedTexts below with nothing taken
    // from it.
    EXPECT_EQ(!TextSource(OpenTextFile(gzipPath), gzipPath, ahead).TakeDecodedAhead().empty(),
              c.decodedAhead);
    // Encoding, begin and end must match the plain file's, so a mark at the start or a Ctrl-Z is
    // treated the same way on both paths.
    EXPECT_EQ(unpacked.Layout().encoding, file.Layout().encoding);
    EXPECT_EQ(unpacked.Layout().begin, file.Layout().begin);
    EXPECT_EQ(unpacked.Layout().end, file.Layout().end);
    const QByteArray counted = CountedTexts({&unpacked}, CountedPartBytes, 4, {})[0];
    const QByteArray expected = CountedTexts({&file}, CountedPartBytes, 4, {})[0];
    // EXPECT_TRUE with the sizes instead of EXPECT_EQ, which on a failure would print both texts,
    // millions of bytes each.
    EXPECT_TRUE(counted == expected) << "unpacked " << counted.size() << " bytes, the file "
                                     << expected.size();
  }
}

// What ends the unpacking early is told as it is without the decoding ahead, and a gzip whose
// checksum is wrong is read by libarchive, whose text then counts, not what was decoded ahead.
TEST(DocumentText, AGzipThatFailsWhileDecodedAheadIsReadAsWithoutIt) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // 19 bytes a line, so 5700000 bytes in all.
  const std::string prose = Repeated("one two three four\n", 300000);
  const std::string gzip = Compressed(prose, Compression::Gzip);
  // A null message means that reading must succeed. A gzip ends with a 4-byte checksum and a
  // 4-byte size; the second case replaces the checksum and puts the true size back, so the
  // checksum is all that is wrong.
  const std::pair<const char*, std::string> cases[] = {
      {"The document is damaged: it cannot be unpacked (truncated gzip input).",
       gzip.substr(0, gzip.size() / 2)},
      {nullptr, gzip.substr(0, gzip.size() - 8) + "\x01\x02\x03\x04" + gzip.substr(gzip.size() - 4)},
  };
  for (const auto& [message, bytes] : cases) {
    SCOPED_TRACE(message ? message : "a wrong checksum");
    const QString path = dir.filePath("a.txt.gz");
    WriteBytes(path, bytes);
    try {
      // The unpacking failure is expected from within this block, so the source is built inside
      // the try and not before it.
      TextSource source(OpenTextFile(path), path, {.decodeAheadThreads = 4, .decodeAheadBytes = UINT64_MAX});
      EXPECT_EQ(message, nullptr) << "read without a failure";
      // Empty shows that the text decoded ahead was dropped, and the next line that the text read
      // in its place is complete.
      EXPECT_TRUE(source.TakeDecodedAhead().empty());
      EXPECT_TRUE(CountedTexts({&source}, CountedPartBytes, 4, {})[0] == CountedUtf8(DecodeTextFile(prose)));
    } catch (const DocumentError& error) {
      // A std::string must not be built from a null pointer, so the case that expects no failure
      // gets words in its place, which then show up in the mismatch.
      EXPECT_EQ(error.what(), std::string(message ? message : "no failure"));
    }
  }
}

}  // namespace
