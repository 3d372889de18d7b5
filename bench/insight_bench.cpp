// On 10 MB of prose, against the time of counting it:
// - finding every occurrence of the most common 2-word phrase, in the engine and as the window
//   does it (with the conversion to the text pane's positions);
// - opening the contexts window for that phrase, from "Show in context…" to the shown window;
// - a Show click with "Hide common-word phrases" checked against the same click without it;
// - the contexts window of a phrase with 100,000 occurrences: opening it, paging through, and
//   sorting its rows by each neighbouring word;
// - painting the dispersion plot of 515,054 occurrences, as many as "of the" has in 100 MB of English.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "ProseCorpus.h"
#include "WindowBenchSupport.h"
#include "engine/PhraseCounter.h"
#include "engine/PhraseSearch.h"
#include "engine/Summary.h"
#include "ui/DispersionPlot.h"
#include "ui/Occurrences.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

constexpr int Runs = 3;

// Lines of "w w of the w w", the words drawn from `words` but never "of" or "the", so that each
// line holds "of the" once.
QString OfTheLines(const ZipfWords& words, int lines) {
  std::mt19937_64 random(7);
  const auto word = [&] {
    for (;;) {
      const std::string& w = words.Draw(random);
      if (w != "of" && w != "the") return QString::fromStdString(w);
    }
  };
  QStringList text;
  for (int line = 0; line < lines; ++line) {
    text << QStringLiteral("%1 %2 of the %3 %4").arg(word(), word(), word(), word());
  }
  return text.join(u'\n');
}

// The plot of `count` occurrences spread at random over `length` characters, about 70 to a line,
// painted at 1,200 pixels wide on the screen and into an image at scale 2: the best and the
// slowest of ten paints each.
void PlotPaints(int count, int length) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> anywhere(0, length - 1);
  std::vector<int> positions(static_cast<size_t>(count));
  for (int& position : positions) position = anywhere(random);
  std::sort(positions.begin(), positions.end());
  std::vector<int> lines(positions.size());
  std::transform(positions.begin(), positions.end(), lines.begin(), [](int p) { return p / 70 + 1; });
  DispersionPlot plot(std::move(positions), std::move(lines), length, nullptr);
  plot.resize(1200, 32);
  plot.show();
  (void)QTest::qWaitForWindowExposed(&plot);
  QImage image(plot.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  double best[2] = {1e300, 1e300};
  double slowest[2] = {};
  for (int run = 0; run < 10; ++run) {
    const double times[2] = {Seconds([&] { plot.repaint(); }), Seconds([&] { plot.render(&image); })};
    for (int scale = 0; scale < 2; ++scale) {
      best[scale] = std::min(best[scale], times[scale]);
      slowest[scale] = std::max(slowest[scale], times[scale]);
    }
  }
  std::printf(
      "the dispersion plot of %d occurrences over %d characters, 1,200 pixels wide: paints in %.1f ms "
      "(slowest "
      "%.1f), at scale 2 %.1f ms (slowest %.1f) (target <= 50 ms)\n",
      count, length, best[0] * 1e3, slowest[0] * 1e3, best[1] * 1e3, slowest[1] * 1e3);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const ZipfWords words;
  const std::string prose = MakeProse(words, 10'000'000, 1);
  PhraseCounter counter;
  counter.DelimsChanged = true;
  const double count = BestSeconds(Runs, [&] { counter.TallyPhrases(prose, DefaultDelimiterText); });
  const std::string top(BuildSummary(counter.TallyOf(2), SortOrder::DescendingCount, true).Phrase(0));
  std::printf("text: %.1f MB of prose; the count (TallyPhrases): %.3f s, best of %d\n", prose.size() / 1e6,
              count, Runs);

  size_t found = 0;
  const double engine =
      BestSeconds(Runs, [&] { found = FindAllOccurrences(prose, top, counter.Delimiters()).size(); });
  const QString text = QString::fromStdString(prose);
  const QString phrase = QString::fromStdString(top);
  const double window =
      BestSeconds(Runs, [&] { found = FindOccurrences(text, phrase, counter.Delimiters()).size(); });
  std::printf("all %zu occurrences of '%s', the most common 2-word phrase:\n", found, top.c_str());
  std::printf("  engine FindAllOccurrences %6.1f ms, %.3f of the count\n", engine * 1e3, engine / count);
  std::printf("  as the window finds them  %6.1f ms, %.3f of the count (target <= 0.15)\n", window * 1e3,
              window / count);

  TForm1 form;
  form.show();
  QApplication::processEvents();
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  auto* list = form.findChild<QListView*>("ListBox1");
  auto* show2 = form.findChild<QPushButton*>("Show2Btn");
  auto* hide = form.findChild<QCheckBox*>("CommonWordsChk");
  memo->setPlainText(text);
  form.findChild<QRadioButton*>("SortByGrpDescending")->setChecked(true);

  // The Show clicks: each the best of three, the first ones after an edit so that they count.
  double counting[2] = {1e300, 1e300};
  double later[2] = {1e300, 1e300};
  int lines[2] = {};
  for (int run = 0; run < Runs; ++run) {
    for (const bool hiding : {false, true}) {
      hide->setChecked(hiding);
      TouchText(memo);
      counting[hiding] = std::min(counting[hiding], Seconds([&] {
                                    show2->click();
                                    QApplication::processEvents();
                                  }));
      later[hiding] = std::min(later[hiding], Seconds([&] {
                                 show2->click();
                                 QApplication::processEvents();
                               }));
      lines[hiding] = list->model()->rowCount();
    }
  }
  std::printf("Show 2 word phrase summary, \"Descending count\", best of %d:\n", Runs);
  std::printf("  click that counts: %.3f s, hiding common-word phrases %.3f s: %.2f times (target <= 1.2)\n",
              counting[0], counting[1], counting[1] / counting[0]);
  std::printf(
      "  later click:       %.1f ms, hiding common-word phrases %.1f ms: %.2f times (target <= 1.2)\n",
      later[0] * 1e3, later[1] * 1e3, later[1] / later[0]);
  std::printf("  %d lines, %d with the common-word phrases hidden\n", lines[0], lines[1]);

  hide->setChecked(false);
  show2->click();
  list->setCurrentIndex(list->model()->index(0, 0));
  QAction* showInContext = list->actions().last();  // "Show in context…", Ctrl+K
  double open = 1e300;
  for (int run = 0; run < Runs; ++run) {
    open = std::min(open, Seconds([&] {
                      showInContext->trigger();
                      QWidget* contexts = form.findChild<QWidget*>("ContextWnd");
                      (void)QTest::qWaitForWindowExposed(contexts);
                      QApplication::processEvents();
                    }));
    form.findChild<QWidget*>("ContextWnd")->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("opening the contexts window for '%s' (%zu rows): %.1f ms, %.3f of the count (target <= 0.3)\n",
              top.c_str(), found, open * 1e3, open / count);

  // A phrase with 100,000 occurrences: opening, then scrolling through the rows.
  memo->setPlainText(OfTheLines(words, 100'000));
  show2->click();
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    if (list->model()->index(row, 0).data().toString().startsWith("of the (")) {
      list->setCurrentIndex(list->model()->index(row, 0));
    }
  }
  QWidget* contexts = nullptr;
  const double openMany = Seconds([&] {
    showInContext->trigger();
    contexts = form.findChild<QWidget*>("ContextWnd");
    (void)QTest::qWaitForWindowExposed(contexts);
    QApplication::processEvents();
  });
  auto* rows = contexts->findChild<QAbstractItemView*>("ContextRows");
  double slowestPage = 0;
  int pages = 0;
  for (; pages < 200; ++pages) {
    slowestPage = std::max(slowestPage, Seconds([&] {
                             QTest::keyClick(rows, Qt::Key_PageDown);
                             QApplication::processEvents();
                           }));
  }
  const double toEnd = Seconds([&] {
    rows->scrollToBottom();
    QApplication::processEvents();
  });
  std::printf(
      "contexts window for %d rows: opens in %.1f ms (target < 1 s); of %d pages down the slowest %.1f ms; "
      "to the end %.1f ms\n",
      rows->model()->rowCount(), openMany * 1e3, pages, slowestPage * 1e3, toEnd * 1e3);

  auto* sort = contexts->findChild<QComboBox*>("ContextSortCmb");
  std::printf("sorting those rows, from the click to the shown rows (target <= 300 ms):");
  for (int key = 1; key < sort->count(); ++key) {
    const double sorting = Seconds([&] {
      sort->setCurrentIndex(key);
      QApplication::processEvents();
    });
    std::printf(" %s %.1f ms%s", qPrintable(sort->itemText(key)), sorting * 1e3,
                key + 1 < sort->count() ? "," : "\n");
    sort->setCurrentIndex(0);
  }

  PlotPaints(515'054, 100'000'000);
  return 0;
}
