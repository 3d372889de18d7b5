// The list filter on a list of a million lines: the 3-word phrases of 11 MB of prose,
// single ones too, in the main window on the offscreen platform. Prints the time of each
// keystroke in ListFilterEdt, from the key to the shown list, and the engine's filter alone.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ProseCorpus.h"
#include "WindowBenchSupport.h"
#include "engine/ListFilter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// Measures the same filter twice, through the window's controls and then as bare engine calls, so
// the cost of the window can be told from that of the search. The memo is filled and a Show click
// lists its phrases before any key is timed, because the filter works on the lines that click
// listed. Each query character is then typed and erased in turn, and the lowest time over the runs
// is kept.
constexpr int Runs = 3;

}  // namespace

int main(int argc, char* argv[]) {
  // Has to come before QApplication, which picks its platform plugin when constructed; a value
  // already in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const ZipfWords words;
  const std::string prose = MakeProse(words, 11'000'000, 1);
  TForm1 form;
  form.show();
  QApplication::processEvents();
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  auto* list = form.findChild<QListView*>("ListBox1");
  auto* filter = form.findChild<QLineEdit*>("ListFilterEdt");
  memo->setPlainText(QString::fromStdString(prose));
  form.findChild<QCheckBox*>("CheckBox1")->setChecked(false);
  form.findChild<QPushButton*>("Show3Btn")->click();
  QApplication::processEvents();
  const int all = list->model()->rowCount();
  std::printf("list: %d lines (3-word phrases of %.1f MB of prose, single ones too)\n", all,
              prose.size() / 1e6);

  // Typing "of the way" and taking it back, key by key; each figure the best of three.
  const QString typed = "of the way";
  // 1e300 is above any real time, so the first run always replaces it in std::min.
  std::vector<double> typing(typed.size(), 1e300);
  std::vector<double> erasing(typed.size(), 1e300);
  std::vector<int> shownAfter(typed.size());
  for (int run = 0; run < Runs; ++run) {
    filter->setFocus();
    for (qsizetype i = 0; i < typed.size(); ++i) {
      typing[i] = std::min(typing[i], Seconds([&] {
                             QTest::keyClicks(filter, typed.mid(i, 1));
                             // Inside the timed part, so that updates and repaints queued by the
                             // key are counted too.
                             QApplication::processEvents();
                           }));
      shownAfter[i] = list->model()->rowCount();
    }
    // Goes from the last character down, so erasing[i] is the Backspace that removes character i:
    // i = 9 turns "of the way" into "of the wa". The field ends up empty, ready for the next run.
    for (qsizetype i = typed.size() - 1; i >= 0; --i) {
      erasing[i] = std::min(erasing[i], Seconds([&] {
                              QTest::keyClick(filter, Qt::Key_Backspace);
                              QApplication::processEvents();
                            }));
    }
  }
  double worst = 0;
  std::printf("keystroke in ListFilterEdt to the shown list (best of %d):\n", Runs);
  for (qsizetype i = 0; i < typed.size(); ++i) {
    std::printf("  %-13s %6.1f ms, %8d lines shown; erasing it %6.1f ms\n",
                qPrintable('"' + typed.left(i + 1) + '"'), typing[i] * 1e3, shownAfter[i], erasing[i] * 1e3);
    worst = std::max({worst, typing[i], erasing[i]});
  }
  std::printf("  slowest keystroke %.1f ms (target <= 100 ms)\n", worst * 1e3);

  PhraseCounter counter;
  counter.TallyPhrases(prose, DefaultDelimiterText);
  // The false keeps phrases counted once, as the unchecked CheckBox1 does for the list above.
  const SummaryLines lines = BuildSummary(counter.TallyOf(3), SortOrder::Alpha, false);
  std::printf("engine FilterSummary alone on %zu lines:\n", lines.size());
  for (const char* query : {"of", "the", "of the", "zzzz"}) {
    size_t kept = 0;
    double best = 1e300;
    for (int run = 0; run < Runs; ++run) {
      best = std::min(best, Seconds([&] {
                        const auto shown =
                            FilterSummary(lines, counter.TallyOf(3), query, counter.Delimiters());
                        // A result that tests false stands for an unfiltered list, so every line
                        // counts as kept.
                        kept = shown ? shown->size() : lines.size();
                      }));
    }
    std::printf("  \"%s\": %.1f ms, %zu lines kept\n", query, best * 1e3, kept);
  }
  return 0;
}
