// The main window on the offscreen platform, with 10 MB of prose in Memo1:
// - a Show click that counts, from the click to the filled list, against the engine's own
//   TallyPhrases and BuildSummary of the same text in the same run, on every thread as the
//   window counts, and on one thread;
// - later Show clicks while the counts are current;
// - the heap a list of 1,000,000 lines costs beyond the lines' text.

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include <malloc.h>
#include <algorithm>
#include <cstdio>
#include <string>

#include "ProseCorpus.h"
#include "WindowBenchSupport.h"
#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "ui/SummaryListModel.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// The best of these runs is kept for each timing, since other load on the machine can only make a
// run slower.
constexpr int Runs = 3;
constexpr size_t ProseBytes = 10'000'000;
constexpr size_t ListLines = 1'000'000;

// Bytes in use from malloc: uordblks covers blocks inside the arenas, hblkhd those mapped on their
// own. Large blocks are usually mapped, so a big list would be missed without the second term.
size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A click, then the events it leaves behind: the view's delayed layout and its painting.
void ClickAndSettle(QPushButton* button) {
  button->click();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char* argv[]) {
  // Must come before QApplication, which picks its platform when constructed. A platform already
  // set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const ZipfWords words;
  const std::string prose = MakeProse(words, ProseBytes, 1);
  std::printf("text: %.1f MB of prose, %lld lines, words from %s\n", prose.size() / 1e6,
              static_cast<long long>(std::count(prose.begin(), prose.end(), '\n') + 1),
              words.Source().c_str());

  TForm1 form;
  form.show();
  QApplication::processEvents();
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  auto* list = form.findChild<QListView*>("ListBox1");
  auto* show2 = form.findChild<QPushButton*>("Show2Btn");
  auto* show3 = form.findChild<QPushButton*>("Show3Btn");
  auto* show4 = form.findChild<QPushButton*>("Show4Btn");
  // The engine gets the window's own delimiters. With others it would split the prose differently,
  // and the line counts compared below would not match.
  const std::string delimiters = form.findChild<QLineEdit*>("DelimsEdt")->text().toStdString();

  const double setText = Seconds([&] { memo->setPlainText(QString::fromStdString(prose)); });
  std::printf("Memo1.setPlainText: %.3f s\n", setText);

  double window = 1e300;
  double engine = 1e300;
  double oneThread = 1e300;
  size_t windowLines = 0;
  size_t engineLines = 0;
  size_t oneThreadLines = 0;
  PhraseCounter counter;
  PhraseCounter oneThreadCounter;
  oneThreadCounter.SetThreads(1);
  // The summary is a temporary that dies inside the timed lambda, so building and freeing it both
  // count; only its size is kept.
  const auto count = [&](PhraseCounter& c, size_t& lines) {
    return Seconds([&] {
      c.TallyPhrases(prose, delimiters);
      lines = BuildSummary(c.TallyOf(2), SortOrder::Alpha, true).size();
    });
  };
  for (int run = 0; run < Runs; ++run) {
    // Kept outside the timing. A repeated click on unchanged text would belong to the later clicks
    // below, whose counts are current.
    TouchText(memo);
    window = std::min(window, Seconds([&] { ClickAndSettle(show2); }));
    windowLines = static_cast<size_t>(list->model()->rowCount());
    engine = std::min(engine, count(counter, engineLines));
    oneThread = std::min(oneThread, count(oneThreadCounter, oneThreadLines));
  }
  // The times compare only if all three did the same work, so differing line counts, or an empty
  // list, end the run with 1 before any ratio is printed.
  if (windowLines != engineLines || windowLines != oneThreadLines || windowLines == 0) {
    std::fprintf(stderr, "the window listed %zu lines, the engine %zu, on one thread %zu\n", windowLines,
                 engineLines, oneThreadLines);
    return 1;
  }
  std::printf("first Show click (count, summary, list of %zu lines): %.3f s\n", windowLines, window);
  std::printf("engine TallyPhrases + BuildSummary, %2d threads:      %.3f s\n", counter.Threads(), engine);
  std::printf("  ratio %.2f (target <= 1.5), best of %d\n", window / engine, Runs);
  std::printf("engine TallyPhrases + BuildSummary, one thread:      %.3f s\n", oneThread);
  std::printf("  the click against one thread %.2f (target <= 0.5 with 8 cores or more)\n",
              window / oneThread);

  std::printf("later Show clicks, counts current:\n");
  // The order matters: Show2 was the last button clicked above, so its click here is a repeat,
  // while Show3 and Show4 are each clicked for the first time. Each is timed once.
  for (auto [name, button] : {std::pair{"Show2 again", show2}, std::pair{"Show3 first", show3},
                              std::pair{"Show3 again", show3}, std::pair{"Show4 first", show4}}) {
    const double later = Seconds([&] { ClickAndSettle(button); });
    std::printf("  %-12s %7.1f ms, %6.3f of the first click (target <= 0.1), %d lines\n", name, later * 1e3,
                later / window, list->model()->rowCount());
  }

  // A million lines of the usual shape, in a model shown by ListBox1 itself.
  SummaryListModel model;
  // The view does not own its model. The switch comes before the first heap reading, so its own
  // cost stays out of the difference.
  list->setModel(&model);
  std::mt19937_64 random(7);
  const size_t heapBefore = HeapBytes();
  SummaryLines lines;
  size_t textBytes = 0;
  for (size_t i = 0; i < ListLines; ++i) {
    const std::string phrase = words.Draw(random) + " line" + std::to_string(i);
    lines.Append(static_cast<uint32_t>(i), phrase, static_cast<int64_t>(i % 7 + 2));
  }
  for (size_t i = 0; i < lines.size(); ++i) textBytes += ShownLine(lines, i).size();
  // Read while the lines are still held here; the later reading uses the same starting point, so
  // it covers lines, model and view together.
  const size_t heapOfLines = HeapBytes() - heapBefore;
  model.SetLines(std::move(lines));
  QApplication::processEvents();
  // Going to the last row makes the view lay out the whole list before the heap is read again.
  list->scrollToBottom();
  QApplication::processEvents();
  const size_t heapOfList = HeapBytes() - heapBefore;
  std::printf("list of %zu lines, %.1f MB of text (scrolled to row %d):\n", ListLines, textBytes / 1e6,
              list->indexAt(list->viewport()->rect().bottomLeft() - QPoint(0, 1)).row());
  // For example, 90 MB of heap for 40 MB of text over 1,000,000 lines is 50 bytes a line. The cast
  // comes first so that a heap smaller than the text gives a negative number instead of wrapping.
  std::printf("  summary lines alone %.1f bytes a line beyond the text\n",
              (static_cast<double>(heapOfLines) - textBytes) / ListLines);
  std::printf("  in the model and the view %.1f bytes a line beyond the text (target <= 64)\n",
              (static_cast<double>(heapOfList) - textBytes) / ListLines);
  // Missed targets are only printed and do not change the exit code.
  return 0;
}
