// On 10 MB of prose, against the time of counting it:
// - finding every occurrence of the most common 2-word phrase, in the engine and as the window
//   does it (with the conversion to the text pane's positions);
// - opening the contexts window for that phrase, from "Show in context…" to the shown window;
// - a Show click with "Hide common-word phrases" checked against the same click without it;
// - the contexts window of a phrase with 100,000 occurrences: opening it and paging through.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ProseCorpus.h"
#include "WindowBenchSupport.h"
#include "engine/PhraseCounter.h"
#include "engine/PhraseSearch.h"
#include "engine/Summary.h"
#include "ui/Occurrences.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

constexpr int Runs = 3;

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const ZipfWords words;
  const std::string prose = MakeProse(words, 10'000'000, 1);
  PhraseCounter counter;
  counter.DelimsChanged = true;
  const double count = BestSeconds(Runs, [&] { counter.TallyPhrases(prose, DefaultDelimiterText); });
  const std::string top(BuildSummary(counter.Tally2(), SortOrder::DescendingCount, true).Phrase(0));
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
  memo->setPlainText(QString("x of the y\n").repeated(100'000));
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
  return 0;
}
