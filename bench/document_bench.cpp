// Documents against the same text as a plain file, all written here at run time: the load
// of a .docx, an .odt and an .epub of 1 MB of prose against the .txt (reading alone, and
// reading with the text set into a QPlainTextEdit, as the window loads it), a PDF of 300
// pages, and quorvane-count on 100 MB of prose as a .gz against the plain file.
// Usage: document_bench [COUNT-MEGABYTES]   (default 100)

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "DocumentSamples.h"
#include "ProseCorpus.h"
#include "textfile/TextSource.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

std::string Write(const QTemporaryDir& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
  std::ofstream file(path, std::ios::binary);
  if (!(file << bytes)) throw std::runtime_error("cannot write " + path);
  return path;
}

// The EPUB's prose in chapters of 100 paragraphs.
std::string EpubOfLines(const std::vector<std::string>& lines) {
  std::vector<std::string> pages;
  for (size_t from = 0; from < lines.size(); from += 100) {
    const std::vector<std::string> chapter(lines.begin() + long(from),
                                           lines.begin() + long(std::min(from + 100, lines.size())));
    pages.push_back(XhtmlOf(HtmlParagraphs(chapter)));
  }
  return EpubOf(pages);
}

struct LoadTimes {
  double read;
  double load;  // read, then into the pane
};

LoadTimes TimeLoad(const std::string& path) {
  const QString file = QString::fromStdString(path);
  QString text;
  const double read = BestSeconds(5, [&] { text = ReadTextFile(file); });
  QPlainTextEdit pane;
  pane.resize(800, 600);
  pane.show();
  QApplication::processEvents();
  const double load = BestSeconds(5, [&] {
    pane.clear();
    QApplication::processEvents();
    const Clock::time_point start = Clock::now();
    pane.setPlainText(ReadTextFile(file));
    return SecondsSince(start);
  });
  return {read, load};
}

// The pages of a PDF as groff writes it: one page object each.
size_t PageCount(const std::string& pdf) {
  size_t pages = 0;
  const std::string page = "/Type /Page";
  for (size_t at = pdf.find(page); at != std::string::npos; at = pdf.find(page, at + 1))
    pages += pdf.compare(at, page.size() + 1, page + "s") != 0;
  return pages;
}

double TimeCount(const std::string& path, const std::string& options) {
  const std::string command =
      std::string(QUORVANE_COUNT) + " -n 2 " + options + " '" + path + "' > /dev/null";
  return BestSeconds(3, [&] {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  });
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const size_t countMegabytes = argc > 1 ? std::stoul(argv[1]) : 100;
  const QTemporaryDir folder;
  const ZipfWords words;

  const std::string prose = MakeProse(words, size_t(1) << 20, 5);
  const std::vector<std::string> lines = Lines(prose);
  const std::string txt = Write(folder, "book.txt", prose);
  const LoadTimes plain = TimeLoad(txt);
  std::printf("1 MB of prose, %zu paragraphs; best of 5 (read alone / read and set into a pane):\n",
              lines.size());
  std::printf("  .txt    %6.3f s  %6.3f s\n", plain.read, plain.load);
  const std::vector<std::pair<const char*, std::string>> documents = {
      {".docx", DocxOf(DocxParagraphs(lines))},
      {".odt", OdtOf(OdtParagraphs(lines))},
      {".epub", EpubOfLines(lines)},
  };
  for (const auto& [suffix, bytes] : documents) {
    const LoadTimes times = TimeLoad(Write(folder, std::string("book") + suffix, bytes));
    std::printf(
        "  %-6s  %6.3f s  %6.3f s   load %.2f x the .txt's (target: at most 1.5 x + 0.3 s = %.3f s)\n",
        suffix, times.read, times.load, times.load / plain.load, 1.5 * plain.load + 0.3);
  }

  // groff sets 72 lines a page, 11 points apart.
  std::vector<std::string> pdfLines = Lines(MakeProse(words, size_t(1600) << 10, 6));
  pdfLines.resize(std::min<size_t>(pdfLines.size(), 300 * 72));
  std::string pdfBytes;
  const double typesetting = Seconds([&] { pdfBytes = PdfOf(GroffLines(pdfLines)); });
  const QString pdf = QString::fromStdString(Write(folder, "book.pdf", pdfBytes));
  QString pdfText;
  const double pdfRead = BestSeconds(3, [&] { pdfText = ReadTextFile(pdf); });
  std::printf(
      "PDF of %zu pages, %zu lines (groff took %.1f s): read in %.3f s, best of 3 (target: 300 pages in 3 "
      "s)\n",
      PageCount(pdfBytes), pdfLines.size(), typesetting, pdfRead);

  const std::string corpus = MakeProse(words, countMegabytes << 20, 7);
  const std::string plainCorpus = Write(folder, "corpus.txt", corpus);
  const std::string gzipCorpus = Write(folder, "corpus.txt.gz", Compressed(corpus, Compression::Gzip));
  std::printf("quorvane-count -n 2 on %zu MB of prose, best of 3 (target: the .gz in at most 1.3 x):\n",
              countMegabytes);
  // Unpacking runs on one thread whatever the count's threads; the decoding beside it on the others.
  for (const char* threads : {"", "--threads 4"}) {
    const double plainCount = TimeCount(plainCorpus, threads);
    const double gzipCount = TimeCount(gzipCorpus, threads);
    std::printf("  %-12s plain %.2f s, .gz %.2f s, %.2f x\n", *threads ? threads : "every core", plainCount,
                gzipCount, gzipCount / plainCount);
  }
  return 0;
}
