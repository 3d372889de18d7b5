// Writes one small document of each kind into the folder given, as seeds for document_fuzz.

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DocumentSamples.h"

// Returns 2 for a wrong argument count, 1 at the first file that cannot be written, else 0. The
// folder must exist already. Every seed is built before the first file is opened, so an exception
// from a builder leaves no partial set.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: document_seeds FOLDER\n");
    return 2;
  }
  const std::vector<std::string> lines = {"Caf\u00e9 & cr\u00e8me", "one two one two"};
  const std::string docx = DocxOf(
      DocxParagraphs(lines), "<w:footnote w:id=\"1\"><w:p><w:r><w:t>note</w:t></w:r></w:p></w:footnote>");
  const std::string html = "<!DOCTYPE html><p>" + lines[0] + "<br>x</p><pre>a\tb</pre>";
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"sample.docx", docx},
      {"sample.odt", OdtOf(OdtParagraphs(lines) + "<text:p>a<text:s text:c=\"2\"/>b<text:tab/>c</text:p>")},
      {"sample.epub", EpubOf({XhtmlOf(HtmlParagraphs(lines))})},
      {"sample.pdf", PdfOf(GroffLines(lines))},
      {"sample.txt.gz", Compressed("one two\none two\n", Compression::Gzip)},
      {"sample.html.bz2", Compressed(html, Compression::Bzip2)},
      {"sample.docx.xz", Compressed(docx, Compression::Xz)},
      {"sample.txt.zst", Compressed("one two\r\none two", Compression::Zstd)},
  };
  for (const auto& [name, bytes] : seeds) {
    // Binary mode keeps "\r\n" and compressed bytes as they are on platforms that translate line
    // ends.
    std::ofstream file(std::string(argv[1]) + "/" + name, std::ios::binary);
    // A stream that failed to open fails here too.
    if (!(file << bytes)) {
      std::fprintf(stderr, "document_seeds: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
